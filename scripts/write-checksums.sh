#!/usr/bin/env bash
# Writes dist/SHA256SUMS for one version: every release zip of it in
# dist/, the Windows ones and the web one, whichever script built them.
#
#   write-checksums.sh VERSION
set -euo pipefail
cd "$(dirname "$0")/../dist"
sha256sum -- "magic_pink-$1-"*.zip >SHA256SUMS
echo "Wrote dist/SHA256SUMS"

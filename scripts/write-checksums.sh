#!/usr/bin/env bash
# Writes dist/SHA256SUMS for one version: every release zip of it in
# dist/, the Windows ones and the web one, whichever script built them.
#
#   write-checksums.sh VERSION
set -euo pipefail
cd "$(dirname "$0")/../dist"
# The Windows and web builds may end side by side (scripts/run-tests.sh):
# one at a time, the later seeing the other's zips.
exec {lock}>.lock
flock "$lock"
sha256sum -- "magic_pink-$1-"*.zip >SHA256SUMS
echo "Wrote dist/SHA256SUMS"

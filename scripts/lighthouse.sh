#!/usr/bin/env bash
# Audits the web page with Lighthouse, from a local HTTP server, in
# Debian's Chromium: both of Lighthouse's presets, mobile (simulated
# throttling: a slow 4G network and a CPU 4 times slower) and desktop,
# ROUNDS (3) runs each, and prints each run's scores and figures and
# their medians (bench/lighthouse/summary.js). The reports are kept in
# build-web/lighthouse/. Lighthouse and its own packages come from npm ci
# in bench/lighthouse/, apart from the web tests' packages: it is large,
# and only this script needs it. The page is build-web/release's, as
# scripts/build-web.sh leaves it (or FOLDER's); the results go into docs/web.md with the
# date, the machine's load and the versions this prints.
#
#   scripts/lighthouse.sh [ROUNDS [FOLDER]]
#
# FOLDER, if given, holds the magic_pink.html to audit instead (another
# build of the page, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
page_dir=$(realpath "${2:-build-web/release}")
out=$PWD/build-web/lighthouse
if [ ! -f "$page_dir/magic_pink.html" ]; then
    echo "lighthouse: no $page_dir/magic_pink.html: run scripts/build-web.sh first" >&2
    exit 1
fi
export CHROME_PATH=${CHROME_PATH:-$(command -v chromium)}
(cd bench/lighthouse && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p "$out"

# python3's server on a port of the kernel's choosing, which it prints.
server_log=$(mktemp)
python3 -u -m http.server --bind 127.0.0.1 --directory "$page_dir" 0 >"$server_log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$server_log"' EXIT
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$server_log" | head -1)
    [ -n "$port" ] && break
    kill -0 $server 2>/dev/null || { cat "$server_log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { echo "lighthouse: the server gave no port" >&2; exit 1; }
url=http://127.0.0.1:$port/magic_pink.html
flags="--headless=new --disable-gpu --no-first-run"
[ "$(id -u)" = 0 ] && flags+=" --no-sandbox"  # Chromium's sandbox refuses root

echo "Page: $(stat -c %s "$page_dir/magic_pink.html") bytes, from $url"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for preset in mobile desktop; do
    reports=()
    for round in $(seq "$rounds"); do
        report=$out/$preset-$round.json
        preset_option=()
        [ $preset = desktop ] && preset_option=(--preset=desktop)
        bench/lighthouse/node_modules/.bin/lighthouse "$url" "${preset_option[@]}" --quiet \
            --output=json --output-path="$report" --chrome-flags="$flags"
        reports+=("$report")
    done
    echo "== $preset"
    node bench/lighthouse/summary.js "${reports[@]}"
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

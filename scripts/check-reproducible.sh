#!/usr/bin/env bash
# Builds the release zips of the committed HEAD, the Windows ones and the
# web one, twice, in two fresh clones in folders of different names and
# lengths, one after the other, and compares what they give: the zips,
# the .exe files and the page in them, and SHA256SUMS. A measurement, not a test: it takes two whole builds.
#
#   scripts/check-reproducible.sh [WORK_DIR]
#
# The clones go into WORK_DIR (a new temporary folder by default), which
# is removed when they match.
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-$(mktemp -d)}
mkdir -p "$work"
commit=$(git rev-parse HEAD)
if ! git diff --quiet HEAD; then
    echo "Note: uncommitted changes are left out; this builds $commit." >&2
fi

clones=("$work/a" "$work/second-clone-with-a-longer-name")
for clone in "${clones[@]}"; do
    echo "== Building $commit in $clone"
    git clone --quiet --no-local "$PWD" "$clone"
    git -C "$clone" checkout --quiet "$commit"
    { "$clone/scripts/build-windows.sh" && "$clone/scripts/build-web.sh"; } >"$clone.log" 2>&1 ||
        { echo "The build in $clone failed; see $clone.log" >&2; exit 1; }
done

first=${clones[0]} second=${clones[1]}
differ=0
compare() {  # what, file in the first clone, file in the second
    if cmp -s "$2" "$3"; then
        echo "same     $1  $(sha256sum <"$2" | cut -c1-16)"
    else
        echo "DIFFERS  $1: $(cmp -l "$2" "$3" | wc -l) bytes"
        differ=1
    fi
}
for zip in "$first"/dist/magic_pink-*.zip; do
    name=$(basename "$zip")
    compare "$name" "$zip" "$second/dist/$name"
    for dir in "$first" "$second"; do
        rm -rf "$dir/unpacked" && mkdir "$dir/unpacked"
        (cd "$dir/unpacked" && python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()' "$dir/dist/$name")
    done
    program=magic_pink.exe
    [[ $name == *-web.zip ]] && program=magic_pink.html
    compare "$name: $program" "$first/unpacked/$program" "$second/unpacked/$program"
done
compare SHA256SUMS "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS"

if [ $differ -ne 0 ]; then
    echo "The two clones differ; they are kept in $work." >&2
    exit 1
fi
echo "The two clones gave the same bytes."
rm -rf "$work"

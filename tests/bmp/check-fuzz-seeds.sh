#!/usr/bin/env bash
# Checks that fuzz/corpus seeds the fuzzer with the current samples, as
# write_bmp_samples writes them, and holds nothing else but the fuzzer's
# findings (found_*).
# Usage: check-fuzz-seeds.sh WRITE_BMP_SAMPLES CORPUS
set -euo pipefail
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$1" "$seeds"
stale=0
for seed in "$seeds"/*; do
    cmp -s "$seed" "$2/${seed##*/}" || { echo "not the current sample: ${seed##*/}"; stale=1; }
done
for file in "$2"/*; do
    name=${file##*/}
    [[ $name == found_* || -e $seeds/$name ]] || { echo "the seed of no sample: $name"; stale=1; }
done
if [ $stale = 1 ]; then
    echo "To write the seeds again: remove all but found_* from $2, then run $1 $2" >&2
fi
exit $stale

#!/usr/bin/env bash
# One step of scripts/run-tests.sh, run beside the others: its output goes
# to LOG, and one line says when it ended and how long it took; a failed
# step shows the end of its log.
#
#   run-step.sh NAME LOG COMMAND [ARGUMENT...]
set -uo pipefail
name=$1
log=$2
shift 2
start=$SECONDS
echo "== $name: started"
if "$@" >"$log" 2>&1; then
    echo "== $name: done in $(( SECONDS - start )) s"
    exit 0
fi
echo "== $name: FAILED after $(( SECONDS - start )) s; the end of its log, $log:" >&2
tail -n 60 "$log" >&2
exit 1

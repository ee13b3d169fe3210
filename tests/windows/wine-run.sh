#!/bin/sh
# wine-run.sh TEMPLATE_PREFIX LOADER PROGRAM.exe [ARGUMENTS...]
# Runs a Windows program under Wine's LOADER (/usr/lib/wine/wine for a
# 32-bit prefix, wine64 for a 64-bit one) in a private copy of the tests' Wine
# prefix, made in $HOME (the run's own folder), so every run has its own
# wineserver and desktop process on its own X display, as a user's first
# start of the program would. Ends with the program's exit status, after
# ending that wineserver and every Wine process of the copy; if it is
# stopped itself (SIGTERM from a test at its deadline), it ends them too.
set -u
template=$1
loader=$2
shift 2
prefix=$HOME/wine-prefix

# Hard links for the prefix's files, which a run only reads, where the
# run's folder is on the template's file system (else a plain copy); own
# copies of the registry files, which wineserver rewrites.
if ! cp -al "$template" "$prefix" 2>/dev/null; then
    rm -rf "$prefix"
    cp -a "$template" "$prefix" || exit 125
fi
for registry in "$template"/*.reg; do
    cp --remove-destination "$registry" "$prefix/" || exit 125
done
export WINEPREFIX="$prefix" WINELOADER="$loader"

end_wine() {
    timeout 10 wineserver -k >/dev/null 2>&1
}
trap 'end_wine; wait "$program"; exit 143' TERM INT

"$loader" "$@" &
program=$!
wait "$program"
status=$?
end_wine
exit "$status"

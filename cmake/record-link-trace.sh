#!/bin/sh
# The web build's link launcher: runs the link command that follows the
# first argument and keeps what it prints in that file, which with
# -Wl,--trace is wasm-ld's list of the files it took in.
trace=$1
shift
exec "$@" >"$trace"

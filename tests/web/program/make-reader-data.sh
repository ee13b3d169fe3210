#!/usr/bin/env bash
# Writes the reader's test program's data folder into DIR (a new folder):
# its images, config files and texts by make_reader_data, and its
# datafile, reader.dat, packed from them by Allegro's own dat (Debian's
# liballegro4-dev): the picture as a 24-bit bitmap (PICTURE24_BMP), image.pcx's
# palette (IMAGE_PCX) and notes.txt as binary data (NOTES_TXT).
#
#   make-reader-data.sh MAKE_READER_DATA DIR
set -euo pipefail
maker=$1
dir=$2
mkdir -p "$dir"
"$maker" "$dir"
(
    cd "$dir"
    dat -a -t BMP -bpp 24 reader.dat picture24.bmp
    dat -a -t PAL reader.dat image.pcx
    dat -a -t DATA reader.dat notes.txt
) >/dev/null

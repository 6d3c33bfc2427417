#!/usr/bin/env bash
# Renders the editable SVG sources in this folder into the icons that the resource script
# embeds (../icons), and the large mode icons from the panel's picture sources
# (mode-icons.py). The rendered files are committed, so building needs no renderer; run
# this after changing a source. Needs Debian's librsvg2-bin and python3.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
out=../icons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

icon() { # icon NAME SVG SIZE
    rsvg-convert -w "$3" -h "$3" -f png -o "$tmp/$1.png" "$2"
    python3 png2ico.py "$out/$1.ico" "$tmp/$1.png"
}

mkdir -p "$out"
icon app app-128.svg 128
icon mode-normal mode-normal-16.svg 16
icon mode-movie mode-movie-16.svg 16
icon mode-picture mode-picture-16.svg 16
icon mode-music mode-music-16.svg 16
python3 mode-icons.py

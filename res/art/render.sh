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

# The small-icon sizes (SM_CXSMICON) of every scale Windows offers up to 300 %, in steps of
# 25 % (16 at 100 %, 28 at 175 %, 36 at 225 %, 44 at 275 %), which also hold the large icon's
# 32 and 48 of 100 % and 150 %: each drawn from the vector source at that size, so the loader
# never stretches a neighbour.
SIZES=(16 20 24 28 32 36 40 44 48)

icon() { # icon NAME SVG [EXTRA-SIZE...]
    local name="$1" svg="$2" size pngs=()
    shift 2
    for size in "${SIZES[@]}" "$@"; do
        rsvg-convert -w "$size" -h "$size" -f png -o "$tmp/$name-$size.png" "$svg"
        pngs+=("$tmp/$name-$size.png")
    done
    python3 png2ico.py "$out/$name.ico" "${pngs[@]}"
}

mkdir -p "$out"
icon app app-128.svg 128 # the About box's and the shell's large views keep the 128 image
icon mode-normal mode-normal-16.svg
icon mode-movie mode-movie-16.svg
icon mode-picture mode-picture-16.svg
icon mode-music mode-music-16.svg
python3 mode-icons.py

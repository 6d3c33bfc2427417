#!/usr/bin/env bash
# A picture of the open context menu as docs/menu-looks.md shows it: the program in a Wine
# prefix of its own (build/wine-pictures, a copy of the project's prefix), on an Xvfb display of
# its own, Movie set, the menu opened by a click on the icon and the pointer on Picture; the
# screen's top left as far as the menu's window reaches (and 4 pixels more), twice its size.
#
#   tools/menu-picture.sh light|dark OUTPUT.png [150|200]
#
# "dark" sets the Windows mode (SystemUsesLightTheme 0) before the program starts. LC_ALL picks
# the menu's language, as for ./dev run. A scale of 150 or 200 % sets the prefix's system DPI
# (LogPixels 144 or 192) on a screen that much larger (2880 x 1800 at 200 %), and keeps the
# part of the screen at its own pixels: at 200 % the picture is as large as at 100 %, without
# the doubling. Run ./dev run (or ./dev build) first.
set -euo pipefail

mode="${1:-}"
output="${2:-}"
scale="${3:-100}"
case "$scale" in 100 | 150 | 200) ;; *) mode="" ;; esac
case "$mode" in light) light=1 ;; dark) light=0 ;; *) mode="" ;; esac
if [ -z "$mode" ] || [ -z "$output" ]; then
    sed -n '7p' "$0" | sed 's/^# *//' >&2
    exit 2
fi
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
[ -f "$BUILD/bin/TaviloStudio.exe" ] || { echo "no program yet: run ./dev run" >&2; exit 1; }
# shellcheck source=tools/picture-session.sh
source "$ROOT/tools/picture-session.sh"
picture_session wine-pictures "$scale"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v SystemUsesLightTheme /t REG_DWORD /d "$light" /f >/dev/null

wine "$BUILD/bin/TaviloStudio.exe" >/dev/null 2>&1 &
for _ in $(seq 1 100); do
    wine "$BUILD/bin/tavctl.exe" status >/dev/null 2>&1 && break
    sleep 0.2
done
wine "$BUILD/bin/tavctl.exe" set 1 --quiet >/dev/null
sleep 1.5
# The icon sits in the shell's tray window at the screen's top left; the menu opens at the
# pointer, and Picture is its third item.
at() { echo $(($1 * scale / 100)); }
before="$(xdotool search --onlyvisible --class tavilostudio.exe 2>/dev/null | sort || true)"
xdotool mousemove "$(at 12)" "$(at 32)" click 1
sleep 1
# The menu: the program's window that the click showed.
menu="$(comm -13 <(echo "$before") \
    <(xdotool search --onlyvisible --class tavilostudio.exe 2>/dev/null | sort || true) | head -n 1)"
[ -n "$menu" ] || { echo "the menu did not open" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove "$(at 60)" "$(at 53)"
sleep 1
shot="$(mktemp --suffix=.png)"
import -display "$DISPLAY" -window root "$shot"
convert "$shot" -crop "$((X + WIDTH + $(at 4)))x$((Y + HEIGHT + $(at 4)))+0+0" +repage -scale "$((20000 / scale))%" "$output"
rm -f "$shot"
echo "$output"

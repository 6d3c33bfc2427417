#!/usr/bin/env bash
# A picture of the settings page "Automatic modes" as docs/automatic-mode.md shows it: the page
# in its own window (tests/fixtures/SettingsPageHost.cpp) in a Wine prefix of its own
# (build/wine-pictures, a copy of the project's prefix), on an Xvfb display of its own, with two
# rules of the user's and one of the administrator's; the window alone, at its own pixels.
#
#   tools/autopage-picture.sh OUTPUT.png [100|150|200]
#
# LC_ALL picks the page's language, as for ./dev run (LC_ALL=el_GR.UTF-8 for Greek). A scale of
# 150 or 200 % sets the prefix's system DPI (LogPixels 144 or 192) on a screen that much larger.
# Run ./dev build first.
set -euo pipefail

output="${1:-}"
scale="${2:-100}"
case "$scale" in 100 | 150 | 200) ;; *) output="" ;; esac
if [ -z "$output" ]; then
    sed -n '7p' "$0" | sed 's/^# *//' >&2
    exit 2
fi
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
HOST="$BUILD/bin/fixtures/SettingsPageHost.exe"
[ -f "$HOST" ] || { echo "no $HOST yet: run ./dev build" >&2; exit 1; }
# shellcheck source=tools/picture-session.sh
source "$ROOT/tools/picture-session.sh"
picture_session wine-pictures "$scale"
apps='HKCU\Software\Pirwen\Tavilo\Apps'
wine reg add "$apps" /v player.exe /t REG_DWORD /d 257 /f >/dev/null
wine reg add "$apps" /v 'C:\Games\viewer.exe' /t REG_DWORD /d 2 /f >/dev/null
wine reg add 'HKLM\Software\Policies\Pirwen\Tavilo\Apps' /v game.exe /t REG_SZ /d 3 /f >/dev/null

before="$(xdotool search --onlyvisible --class settingspagehost.exe 2>/dev/null | sort || true)"
wine "$HOST" >/dev/null 2>&1 &
window=""
for _ in $(seq 1 100); do
    window="$(comm -13 <(echo "$before") \
        <(xdotool search --onlyvisible --class settingspagehost.exe 2>/dev/null | sort || true) |
        head -n 1)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the page did not open" >&2; exit 1; }
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
shot="$(mktemp --suffix=.png)"
import -display "$DISPLAY" -window root "$shot"
convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
rm -f "$shot"
echo "$output"

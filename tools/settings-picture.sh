#!/usr/bin/env bash
# A picture of the settings window on one of its pages, as the docs show it: the program in a
# Wine prefix of its own (build/wine-settings-pictures, a copy of the project's prefix), on an
# Xvfb display of its own, the window opened from the icon's menu ("Settings…") and taken as
# its own window. PAGE 0 is the keyboard shortcuts: Normal on Ctrl+Alt+1, Movie on Ctrl+Alt+2
# (which another program holds), Picture on Win+Shift+P (a Windows-key combination, which the
# field cannot show), Music on Ctrl+Alt+4 set by the administrator, and the panel on the same
# Ctrl+Alt+4 (which the administrator's takes). PAGE 1 is the automatic modes; the window is
# moved to it with Ctrl+Tab, as a keyboard user does: two rules of the user's and one of the
# administrator's.
#
#   tools/settings-picture.sh OUTPUT.png PAGE [SCALE]
#
# LC_ALL picks the window's language, as for ./dev run. SCALE 150 or 200 (%) sets the prefix's
# system DPI (LogPixels 144 or 192) on a screen that much larger. Run ./dev run first.
set -euo pipefail

output="${1:-}"
page="${2:-}"
scale="${3:-100}"
if [ -z "$output" ] || [ -z "$page" ] || [ $# -gt 3 ]; then
    sed -n '11p' "$0" | sed 's/^# *//' >&2
    exit 2
fi
case "$page" in
0 | 1) ;;
*) echo "page: 0 (keyboard shortcuts) or 1 (automatic modes)" >&2; exit 2 ;;
esac
case "$scale" in
100 | 150 | 200) ;;
*) echo "scale: 100, 150 or 200" >&2; exit 2 ;;
esac
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
[ -f "$BUILD/bin/TaviloStudio.exe" ] || { echo "no program yet: run ./dev run" >&2; exit 1; }
work="$(mktemp -d)"
picture_cleanup() { rm -rf "$work"; }
# shellcheck source=tools/picture-session.sh
source "$ROOT/tools/picture-session.sh"

# The other program: it holds Ctrl+Alt+2 until it is ended.
cat >"$work/holder.c" <<'EOF'
#include <windows.h>
int main(void) {
    if (!RegisterHotKey(NULL, 1, MOD_CONTROL | MOD_ALT, '2'))
        return 1;
    Sleep(INFINITE);
    return 0;
}
EOF
x86_64-w64-mingw32-gcc -O2 -o "$work/holder.exe" "$work/holder.c"

picture_session wine-settings-pictures "$scale"
# Ctrl+Alt is 0x600 in the hot-key control's word, Shift 0x100, the Windows key 0x1000.
setting='HKCU\Software\Pirwen\Tavilo\Setting'
wine reg add "$setting" /v HotkeyPanel /t REG_DWORD /d $((0x634)) /f >/dev/null
wine reg add "$setting" /v HotkeyMode0 /t REG_DWORD /d $((0x631)) /f >/dev/null
wine reg add "$setting" /v HotkeyMode1 /t REG_DWORD /d $((0x632)) /f >/dev/null
wine reg add "$setting" /v HotkeyMode2 /t REG_DWORD /d $((0x1150)) /f >/dev/null
wine reg add 'HKLM\Software\Policies\Pirwen\Tavilo' /v HotkeyMode3 /t REG_DWORD \
    /d $((0x634)) /f >/dev/null
# The automatic modes: two rules of the user's (player.exe Movie only full screen, a full path
# Picture) and one of the administrator's (game.exe Music), as the menu then shows its item.
apps='HKCU\Software\Pirwen\Tavilo\Apps'
wine reg add "$apps" /v player.exe /t REG_DWORD /d 257 /f >/dev/null
wine reg add "$apps" /v 'C:\Games\viewer.exe' /t REG_DWORD /d 2 /f >/dev/null
wine reg add 'HKLM\Software\Policies\Pirwen\Tavilo\Apps' /v game.exe /t REG_SZ /d 3 /f >/dev/null

wine "$work/holder.exe" >/dev/null 2>&1 &
sleep 1
wine "$BUILD/bin/TaviloStudio.exe" >/dev/null 2>&1 &
for _ in $(seq 1 100); do
    wine "$BUILD/bin/tavctl.exe" status >/dev/null 2>&1 && break
    sleep 0.2
done
wine "$BUILD/bin/tavctl.exe" set 1 --quiet >/dev/null
sleep 1.5

# The program's visible windows, one id a line.
visible() { xdotool search --onlyvisible --class tavilostudio.exe 2>/dev/null | sort || true; }
# The one window of `visible` that was not in the list $1.
new_window() { comm -13 <(echo "$1") <(visible) | head -n 1; }

# The icon sits in the shell's tray window at the screen's top left; the menu opens at the
# pointer, "Settings…" its second item from the bottom (Hide is the last; no rule is set, so
# "Switch modes automatically" is not there).
before="$(visible)"
xdotool mousemove $((12 * scale / 100)) $((32 * scale / 100)) click 1
sleep 1
menu="$(new_window "$before")"
[ -n "$menu" ] || { echo "the menu did not open" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$menu")"
before="$(visible)"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 32 * scale / 100)) click 1
dialog=""
for _ in $(seq 1 50); do
    dialog="$(new_window "$before")"
    [ -n "$dialog" ] && break
    sleep 0.2
done
[ -n "$dialog" ] || { echo "the settings window did not open" >&2; exit 1; }
# The pointer off the window, which opens in the middle of the screen.
xdotool mousemove $((1400 * scale / 100)) $((880 * scale / 100))
sleep 1
# Keys reach Wine only while one of its windows has the X focus. A window without that page
# would come round to the first again: the picture must then differ from the first page's.
if [ "$page" -gt 0 ]; then
    import -display "$DISPLAY" -window "$dialog" "$work/first.png"
    for _ in $(seq 1 "$page"); do
        xdotool windowfocus --sync "$dialog" key ctrl+Tab
        sleep 0.5
    done
    import -display "$DISPLAY" -window "$dialog" "$work/page.png"
    # The row of tabs alone (under the title bar): a field's caret blinks below it.
    strip="10000x$((30 * scale / 100))+0+$((20 * scale / 100))"
    convert "$work/first.png" -crop "$strip" +repage "$work/first-tabs.png"
    convert "$work/page.png" -crop "$strip" +repage "$work/page-tabs.png"
    if [ "$(compare -metric AE "$work/first-tabs.png" "$work/page-tabs.png" null: 2>&1 ||
        true)" = 0 ]; then
        echo "the settings window has no page $page" >&2
        exit 1
    fi
fi
import -display "$DISPLAY" -window "$dialog" "$output"
echo "$output"

#!/usr/bin/env bash
# The panel held open by the keys, pressed through X as a person presses them: xdotool keys
# reach Wine only while one of its windows has the X focus, so a Wine notepad takes it first.
# (Modifiers sent with SendInput read as up once the panel takes the focus: under Wine every
# SendInput press of the panel's shortcut is a tap.) Runs the real program in a prefix of its
# own, made from the template, on the tests' display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/build/bin"
work="$root/build/panel-keys-test"
[ -n "${DISPLAY:-}" ] || { echo "no X display: run through ./dev test" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home"
cp -a "$root/build/wine-template" "$work/prefix"
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

setting='HKCU\Software\Pirwen\Tavilo\Setting'
# Ctrl+Alt+Q (0x651): a combination the X server keeps for nothing of its own (Ctrl+Alt+F1..F12
# switch its consoles).
wine reg add "$setting" /v HotkeyPanel /t REG_DWORD /d 0x651 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\TaviloEngineSim' /v Mode /t REG_DWORD /d 1 /f >/dev/null 2>&1
# The stand-in engine's mode, from its own key (tavctl reports the program's state).
mode() {
    local word
    word="$(wine reg query 'HKCU\Software\TaviloEngineSim' /v Mode 2>/dev/null | tr -d '\r' |
        awk '$1 == "Mode" { print $3 }')"
    [ -n "$word" ] && printf '%d\n' "$word"
}
wait_for_mode() { # MODE WHAT
    local i
    for i in $(seq 1 50); do
        [ "$(mode)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the engine's mode is $(mode), not $1"
}

wine "$bin/TaviloStudio.exe" -start >/dev/null 2>&1 &
for i in $(seq 1 100); do
    wine "$bin/tavctl.exe" status >/dev/null 2>&1 && break
    sleep 0.2
done
wine notepad >/dev/null 2>&1 &
notepad=""
for i in $(seq 1 100); do
    notepad="$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -1)" && [ -n "$notepad" ] && break
    sleep 0.2
done
[ -n "$notepad" ] || { echo "no notepad window" >&2; exit 1; }
# Whether the panel is on screen: the program's 800 x 200 X window, mapped.
panel_shown() {
    local id
    for id in $(xwininfo -root -tree | grep -i '"tavilostudio.exe"' | grep ' 800x200+' | awk '{print $1}'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}
focus_wine() { xdotool windowfocus --sync "$notepad"; xdotool mousemove --window "$notepad" 40 60 click 1; sleep 0.5; }

# Picture is next after Movie; held: the shortcut again to Music, Right to Normal, Left back
# to Music; let go: Music.
focus_wine
xdotool keydown ctrl alt; sleep 0.3
xdotool key q; sleep 0.5
[ "$(mode)" = 1 ] || fail "hold: the mode changed while the keys were down"
panel_shown || fail "hold: the panel is not on screen while the keys are down"
xdotool key q; sleep 0.2
xdotool key Right; sleep 0.2
xdotool key Left; sleep 0.2
xdotool keyup alt ctrl
wait_for_mode 3 "hold and cycle"

# A tap: the next mode at once.
focus_wine
xdotool key ctrl+alt+q
wait_for_mode 0 "a tap"

# Esc: no change, whatever was selected.
focus_wine
xdotool keydown ctrl alt; sleep 0.3
xdotool key q; sleep 0.3
xdotool key Right; sleep 0.2
xdotool key Escape; sleep 0.3
xdotool keyup alt ctrl; sleep 0.5
wait_for_mode 0 "Esc"

# A digit sets its mode at once, the keys still down.
focus_wine
xdotool keydown ctrl alt; sleep 0.3
xdotool key q; sleep 0.3
xdotool key 3
wait_for_mode 2 "a digit"
xdotool keyup alt ctrl

# A click elsewhere: no change. The click itself ends the hold, while the keys are still down
# (letting go of them would end it too, by setting the selected mode).
focus_wine
xdotool keydown ctrl alt; sleep 0.3
xdotool key q; sleep 0.3
panel_shown || fail "a click elsewhere: the panel did not show"
xdotool mousemove --window "$notepad" 40 60 click 1; sleep 0.5
! panel_shown || fail "a click elsewhere: the panel is still on screen, the keys still down"
[ "$(mode)" = 2 ] || fail "a click elsewhere: the mode changed before the keys were let go"
xdotool keyup alt ctrl; sleep 0.5
[ "$(mode)" = 2 ] || fail "a click elsewhere: letting go afterwards set mode $(mode)"

[ "$failures" -eq 0 ] || exit 1
echo "panel-keys: ok"

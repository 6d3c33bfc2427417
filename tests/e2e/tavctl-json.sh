#!/usr/bin/env bash
# tavctl status --json read by a JSON parser (python3's), as a script reads it: against no
# instance (a note left by an ended one says nothing), then against the real program in a
# prefix of its own, after each change; and a program name with backslashes, quotes and
# characters past ASCII, as the running instance's note may hold it, comes back exactly; and a
# status that cannot be written is a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/build/bin"
work="$root/build/tavctl-json-test"
[ -n "${DISPLAY:-}" ] || { echo "no X display: run through ./dev test" >&2; exit 1; }
command -v python3 >/dev/null || { echo "missing tool: python3" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home"
cp -a "$root/build/wine-template" "$work/prefix"
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

tavctl() { wine "$bin/tavctl.exe" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# expect WHAT PYTHON-CONDITION: status --json parsed, the condition on it (`s`) must hold.
expect() {
    local json code=0
    json="$(tavctl status --json)" || code=$?
    STATUS_JSON="$json" STATUS_CODE="$code" python3 - "$2" <<'PY' || fail "$1: $json (exit $code)"
import json, os, sys
text = os.environ["STATUS_JSON"]
s = json.loads(text)  # one object, nothing around it
assert isinstance(s, dict) and text.count("\n") == 0, "not one object on one line"
assert text.isascii(), "not ASCII alone"
assert set(s) == {"running", "process", "mode", "modeName", "autoStart", "autoSwitch",
                  "autoSwitchByPolicy", "ruleProgram"}, sorted(s)
assert (s["running"] is True) == (os.environ["STATUS_CODE"] == "0"), "exit code"
assert eval(sys.argv[1], {"s": s}), sys.argv[1]
PY
}
# wait_for WHAT PYTHON-CONDITION: as expect, within a few seconds.
wait_for() {
    local i
    for i in $(seq 1 30); do
        expect "$1" "$2" 2>/dev/null && return 0
        sleep 0.2
    done
    expect "$1" "$2"
}
running='HKCU\Software\Pirwen\Tavilo\Running'
policy='HKLM\Software\Policies\Pirwen\Tavilo'
odd='C:\Odd "folder"\vidéo ♫ 🎵.exe'

# No instance: a note an ended instance left names nothing.
wine reg add "$running" /v Mode /t REG_DWORD /d 3 /f >/dev/null 2>&1
wine reg add "$running" /v RuleProgram /t REG_SZ /d 'player.exe' /f >/dev/null 2>&1
expect "no instance" 's["running"] is False and s["process"] is None and s["mode"] is None and s["modeName"] is None and s["ruleProgram"] is None and s["autoStart"] == 1 and s["autoSwitch"] is True'

wine reg add 'HKCU\Software\TaviloEngineSim' /v Mode /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine "$bin/TaviloStudio.exe" -start >/dev/null 2>&1 &
for i in $(seq 1 100); do
    tavctl status >/dev/null && break
    sleep 0.2
done
wait_for "started" 's["running"] is True and isinstance(s["process"], int) and s["mode"] == 1 and s["modeName"] == "Movie" and s["ruleProgram"] is None'

tavctl set picture --quiet || fail "set picture: exit $?"
wait_for "set picture" 's["mode"] == 2 and s["modeName"] == "Picture"'
tavctl set 3 --quiet || fail "set 3: exit $?"
wait_for "set 3" 's["mode"] == 3 and s["modeName"] == "Music"'
code=0
tavctl set 4 >/dev/null || code=$?
[ "$code" -eq 2 ] || fail "set 4: exit $code, not 2"
expect "set 4 sent nothing" 's["mode"] == 3'

tavctl auto off || fail "auto off: exit $?"
expect "auto off" 's["autoSwitch"] is False and s["autoSwitchByPolicy"] is False'
wine reg add "$policy" /v AutoSwitch /t REG_DWORD /d 1 /f >/dev/null 2>&1
expect "the policy decides" 's["autoSwitch"] is True and s["autoSwitchByPolicy"] is True'
code=0
tavctl auto off || code=$?
[ "$code" -eq 3 ] || fail "auto off under the policy: exit $code, not 3"
wine reg delete "$policy" /v AutoSwitch /f >/dev/null 2>&1
expect "the user's value stayed" 's["autoSwitch"] is False and s["autoSwitchByPolicy"] is False'

# The name exactly as the note holds it, whatever it holds: in the note of the instance's
# session, the one subkey of the running instance's key.
note="$(wine reg query "$running" 2>/dev/null | tr -d '\r' | grep -i '\\Running\\[0-9]' | head -n 1)"
[ -n "$note" ] || fail "no note of a session under $running"
wine reg add "$note" /v RuleProgram /t REG_SZ /d "$odd" /f >/dev/null 2>&1
ODD="$odd" expect "an odd name" 's["ruleProgram"] == __import__("os").environ["ODD"]'
text="$(tavctl status)"
grep -qxF "Rule: $odd" <<<"$text" || fail "the text status does not name $odd as UTF-8: $text"

# A report that cannot be written (a full disk) is no report: exit 5, not 0.
code=0
wine "$bin/tavctl.exe" status >/dev/full 2>/dev/null || code=$?
[ "$code" -eq 5 ] || fail "status written to a full disk: exit $code, not 5"

[ "$failures" -eq 0 ] || exit 1
echo "tavctl-json: ok"

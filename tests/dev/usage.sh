#!/usr/bin/env bash
# ./dev's own use: help asked for succeeds on the output stream; a command or option it does
# not know is named on the error stream and exits with 2, before anything is installed or
# built. $1: the source folder.
set -uo pipefail
dev="$1/dev"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ARGS... -> exit code, then the output and error streams in $out and $err.
run() {
    local o e
    o="$(mktemp)" e="$(mktemp)"
    timeout 20 "$dev" "$@" >"$o" 2>"$e"
    code=$?
    out="$(cat "$o")" err="$(cat "$e")"
    rm -f "$o" "$e"
}

for args in "" "help" "--help" "-h"; do
    # shellcheck disable=SC2086 # "" is no argument at all
    run $args
    [ "$code" -eq 0 ] || fail "./dev $args exits with $code"
    [[ "$out" == "usage: ./dev COMMAND"* ]] || fail "./dev $args does not print the usage: $out"
    [ -z "$err" ] || fail "./dev $args writes to the error stream: $err"
done

# ARGS | the complaint the error stream starts with
while IFS='|' read -r args complaint; do
    # shellcheck disable=SC2086
    run $args
    [ "$code" -eq 2 ] || fail "./dev $args exits with $code, not 2"
    [[ "$err" == "$complaint"* ]] || fail "./dev $args: '$err' does not start with '$complaint'"
    [ -z "$out" ] || fail "./dev $args writes to the output stream: $out"
done <<'CASES'
jump|dev: unknown command 'jump'
--verbose|dev: unknown command '--verbose'
run --demo|dev run: unknown option '--demo'
build gcc|dev build: unknown option 'gcc'
release now|dev release: unknown option 'now'
engine --all|dev engine: unknown option '--all'
wine|usage: ./dev wine PROGRAM
CASES

[ "$failures" -eq 0 ] && echo "all cases hold"
exit $((failures > 0))

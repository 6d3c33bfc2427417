#!/usr/bin/env bash
# clang-tidy 14 with the checks in .clang-tidy on every source of src/ and tools/ (and the
# headers they include from there), as the shipped build compiles them. Any finding fails.
#
#   clang-tidy.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
root="$(cd "$1" && pwd)"
work="$2/analysis/clang-tidy"
rm -rf "$work"
bash "$root/tests/analysis/sources.sh" "$root" "$2" "$work"
# Two at a time (the machines have two processors); findings are errors (.clang-tidy).
# run-clang-tidy always asks for colours: the log is read without them.
status=0
# The database holds only the sources of src/ and tools/ already: no file pattern, which a
# folder name with a pattern's characters ("+", say) would turn into one that matches none.
run-clang-tidy-14 -p "$work" -j 2 -quiet >"$work/log.colour" 2>&1 || status=$?
sed 's/\x1b\[[0-9;]*m//g' "$work/log.colour" >"$work/log"
if [ "$status" -eq 0 ] && ! grep -Eq '(warning|error):' "$work/log"; then
    echo "clang-tidy: no findings"
    exit 0
fi
grep -E -A3 '(warning|error):' "$work/log" >&2 || cat "$work/log" >&2
echo "FAILED: clang-tidy has findings (fix them, or NOLINT(check) with the reason)" >&2
exit 1

#!/usr/bin/env bash
# cppcheck 2.10 with its Windows configuration on every source of src/ and tools/, for what
# clang-tidy does not see (it follows constant arguments into the functions they are passed
# to, format strings among them), with the project's additions and Win32 rules
# (cppcheck-args.sh). Warnings, performance and portability; any finding fails.
#
#   cppcheck.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
root="$(cd "$1" && pwd)"
work="$2/analysis/cppcheck"
rm -rf "$work"
bash "$root/tests/analysis/sources.sh" "$root" "$2" "$work"
mkdir -p "$work/cache"
ROOT="$root"
source "$root/tests/analysis/cppcheck-args.sh"
if cppcheck --project="$work/compile_commands.json" "${CPPCHECK_ARGS[@]}" \
    --cppcheck-build-dir="$work/cache" --error-exitcode=1 2>"$work/log" &&
    [ ! -s "$work/log" ]; then
    echo "cppcheck: no findings"
    exit 0
fi
cat "$work/log" >&2
echo "FAILED: cppcheck has findings (fix them, or // cppcheck-suppress ID with the reason)" >&2
exit 1

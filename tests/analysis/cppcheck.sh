#!/usr/bin/env bash
# cppcheck 2.10 with its Windows configuration on every source of src/ and tools/, for what
# clang-tidy does not see (it follows constant arguments into the functions they are passed
# to, format strings among them). Warnings, performance and portability; any finding fails.
#
#   cppcheck.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
root="$(cd "$1" && pwd)"
work="$2/analysis/cppcheck"
rm -rf "$work"
bash "$root/tests/analysis/sources.sh" "$root" "$2" "$work"
mkdir -p "$work/cache"
if cppcheck --project="$work/compile_commands.json" --library=windows --platform=win64 \
    --enable=warning,performance,portability --inline-suppr --cppcheck-build-dir="$work/cache" \
    --error-exitcode=1 --quiet -j 2 \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]\n{code}' 2>"$work/log"; then
    echo "cppcheck: no findings"
    exit 0
fi
cat "$work/log" >&2
echo "FAILED: cppcheck has findings (fix them, or // cppcheck-suppress ID with the reason)" >&2
exit 1

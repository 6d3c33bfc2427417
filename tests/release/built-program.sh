# Sourced by the checks of the built program: $program and $map from the script's arguments
# (the build's TaviloStudio.exe and its map by default), fail() counting into $failures, and
# the tools and files they read, present or the check ends.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="${1:-$root/build/bin/TaviloStudio.exe}"
map="${2:-$root/build/bin/TaviloStudio.map}"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
for tool in llvm-readobj-14 llvm-objdump-14; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
for file in "$program" "$map"; do
    [ -f "$file" ] || { echo "not built: $file" >&2; exit 1; }
done

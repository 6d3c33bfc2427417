# Sourced by the checks of a shipped program: $program and $map from the script's arguments
# (the build's TaviloStudio.exe and its map by default; tavctl.exe and its map are checked the
# same way), fail() counting into $failures, and the tools and files they read, present or
# the check ends. Per program: its entry point, the runtime start it hands over to, and one
# function with a buffer on its stack, where the stack protector must be.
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
case "$(basename "$program")" in
tavctl.exe)
    entry_symbol=TavctlEntry runtime_symbol=mainCRTStartup
    buffered_function='tavctl::JsonString[abi:cxx11](std::basic_string_view<wchar_t, std::char_traits<wchar_t> >)'
    ;;
*)
    entry_symbol=TaviloStudioEntry runtime_symbol=WinMainCRTStartup
    buffered_function='CreateStartMenuShortcut()'
    ;;
esac

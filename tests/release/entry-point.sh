#!/usr/bin/env bash
# The shipped program restricts its library search before any code of the C runtime runs, read
# from the built file: the image's entry point (AddressOfEntryPoint) is TaviloStudioEntry, and
# that function calls RestrictLibrarySearch (or the system call it makes,
# SetDefaultDllDirectories) before it hands over to the runtime's start-up (WinMainCRTStartup),
# and RestrictLibrarySearch makes that call. A restriction made later (in wWinMain, say) comes
# after the runtime's start-up has loaded libraries by name, and no run under Wine tells.
# Usage: entry-point.sh [PROGRAM [MAP]] (the build's TaviloStudio.exe and its map by default;
# for tavctl.exe the same with TavctlEntry and the console runtime's mainCRTStartup).
set -euo pipefail
# shellcheck source=built-program.sh
source "$(dirname "${BASH_SOURCE[0]}")/built-program.sh"

headers="$(llvm-readobj-14 --file-headers "$program")"
image_base="$(sed -n 's/^ *ImageBase: \(0x[0-9A-Fa-f]*\)$/\1/p' <<<"$headers")"
entry="$(sed -n 's/^ *AddressOfEntryPoint: \(0x[0-9A-Fa-f]*\)$/\1/p' <<<"$headers")"
if [ -z "$image_base" ] || [ -z "$entry" ]; then
    echo "no image base or entry point read" >&2
    exit 1
fi

# The map's lines: address (relative, eight lower-case hex digits), size, alignment, then the
# (demangled) symbol. address NAME: the address of the symbol named exactly NAME, as a number.
address() {
    local relative
    relative="$(awk -v name="$1" '{ line = $0; sub(/^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9]+ +/, "", line)
                                    if (line == name) { print $1; exit } }' "$map")"
    [ -n "$relative" ] && echo $((0x$relative))
}
# The calls and jumps of the function at relative ADDRESS, up to the next symbol of the map,
# in order: one absolute target a line, in hex (an indirect one through the import table:
# the slot's address).
targets() {
    local start next
    start="$(printf '%08x' "$1")"
    # (Compared as text, the map's addresses sort.)
    next="$(awk -v start="$start" 'length($1) == 8 && $1 ~ /^[0-9a-f]+$/ && $1 > start &&
              (best == "" || $1 < best) { best = $1 } END { print best }' "$map")"
    [ -n "$next" ] || return 0
    llvm-objdump-14 -d --no-show-raw-insn --start-address=$((image_base + $1)) \
        --stop-address=$((image_base + 0x$next)) "$program" |
        awk '$2 ~ /^(call|jmp)/ { if (index($0, "#") > 0) { t = $0; sub(/.*# */, "", t) } else t = $3
                                  print tolower(t) }'
}
hex() { printf '0x%x' $((image_base + $1)); }

entry_function="$(address "$entry_symbol")" || true
restrict="$(address 'RestrictLibrarySearch()')" || true
runtime="$(address "$runtime_symbol")" || true
system_call="$(address SetDefaultDllDirectories)" || true                  # the import's thunk
import_slot="$(address '__declspec(dllimport) SetDefaultDllDirectories')" || true
for symbol in entry_function restrict runtime system_call import_slot; do
    [ -n "${!symbol}" ] || { echo "not in the map: $symbol" >&2; exit 1; }
done

[ $((entry)) -eq "$entry_function" ] ||
    fail "the entry point is $entry, not $entry_symbol ($(printf '0x%x' "$entry_function"))"

# The first restriction and the first hand-over of TaviloStudioEntry, by their order.
restricting=("$(hex "$restrict")" "$(hex "$system_call")" "$(hex "$import_slot")")
mapfile -t calls < <(targets "$entry_function")
[ ${#calls[@]} -gt 0 ] || fail "no call or jump read from $entry_symbol"
restricted_at="" handed_at=""
for i in "${!calls[@]}"; do
    for target in "${restricting[@]}"; do
        [ "${calls[$i]}" = "$target" ] && [ -z "$restricted_at" ] && restricted_at=$i
    done
    [ "${calls[$i]}" = "$(hex "$runtime")" ] && [ -z "$handed_at" ] && handed_at=$i
done
if [ -z "$handed_at" ]; then
    fail "$entry_symbol does not hand over to $runtime_symbol (${calls[*]:-nothing})"
elif [ -z "$restricted_at" ] || [ "$restricted_at" -gt "$handed_at" ]; then
    fail "$entry_symbol hands over to $runtime_symbol before it restricts the library search (${calls[*]})"
fi
# RestrictLibrarySearch itself makes the system call.
grep -qxF -e "$(hex "$system_call")" -e "$(hex "$import_slot")" < <(targets "$restrict") ||
    fail "RestrictLibrarySearch does not call SetDefaultDllDirectories"

[ "$failures" -eq 0 ] &&
    echo "entry point: $entry_symbol ($entry) restricts the library search, then starts the runtime"
exit $((failures > 0))

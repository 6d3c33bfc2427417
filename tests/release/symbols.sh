#!/usr/bin/env bash
# The shipped program's symbols work without the program's own help, as a Windows debugger
# uses them: the program carries no debugging information and names its PDB by file name
# alone; the PDB's GUID and age are the ones the program asks for, and a PDB whose two ages
# (information and DBI streams) differ is refused; an address in a known
# function resolves, through the PDB alone, to that function's name, source file and line
# (the address from the linker's map, the line from the source); and the PDB of another
# build (one source line added) is told apart from the program's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/build/bin"
key="$root/installer/symbol-key.sh"
work="$root/build/symbols-test"
rm -rf "$work"
mkdir -p "$work/alone"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
for tool in llvm-readobj-14 llvm-pdbutil-14 llvm-symbolizer-14; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
for file in TaviloStudio.exe TaviloStudio.pdb TaviloStudio.map tavctl.exe tavctl.pdb tavctl.map; do
    [ -f "$bin/$file" ] || { echo "not built: $bin/$file" >&2; exit 1; }
done

# ---- the program: no debugging information, the PDB named by file name ---------------------
program="$bin/TaviloStudio.exe"
sections="$(llvm-readobj-14 --sections "$program" | sed -n 's/^ *Name: \([^ ]*\).*/\1/p')"
[ -n "$sections" ] || fail "no sections read from the program"
debug_sections="$(grep '^\.debug' <<<"$sections" | tr '\n' ' ' || true)"
[ -z "$debug_sections" ] || fail "the program carries debugging sections: $debug_sections"
llvm-readobj-14 --file-headers "$program" | grep -Eq '^ *SymbolCount: 0$' ||
    fail "the program carries a symbol table"
program_key="$(bash "$key" "$program")" || fail "the program names no PDB"
[ "${program_key%%/*}" = TaviloStudio.pdb ] ||
    fail "the program does not name its PDB by its file name alone: $program_key"
[ "$(bash "$key" "$bin/TaviloStudio.pdb")" = "$program_key" ] ||
    fail "the PDB's GUID and age are not the ones the program asks for ($program_key)"

# ---- an address in a known function, resolved through the PDB alone ------------------------
# The program alone in a folder of its own: first without its PDB (nothing may resolve: the
# program has no symbols of its own), then with it.
cp "$program" "$work/alone/"
# symbolize ADDRESS: prints "FUNCTION|FILE:LINE:COLUMN" as llvm-symbolizer finds them for
# ADDRESS, relative to the image base as in the map.
# llvm-symbolizer also looks for the PDB in the folder it runs in: it runs in an empty one.
# It does not compare the PDB's GUID and age with the program's, as debuggers do, so the PDB
# beside the program is first checked to be the one the program asks for.
mkdir -p "$work/empty"
symbolize() {
    if [ -f "$work/alone/TaviloStudio.pdb" ] &&
        [ "$(bash "$key" "$work/alone/TaviloStudio.pdb")" != "$(bash "$key" "$work/alone/TaviloStudio.exe")" ]; then
        echo "another build's PDB"
        return
    fi
    (cd "$work/empty" && llvm-symbolizer-14 --relative-address \
        --obj="$work/alone/TaviloStudio.exe" "$1" 2>/dev/null) | head -n 2 | paste -sd '|'
}
# Each case: the function's full name in the map | the name the PDB gives | its source file
# | the start of its definition's first line in that file.
cases=(
    "wWinMain|wWinMain|src/main.cpp|int WINAPI wWinMain("
    "RgbToHls(unsigned long)|RgbToHls(unsigned long)|src/menuskin/Colors.cpp|DWORD RgbToHls("
    "CMainFrame::OnCreate()|CMainFrame::OnCreate()|src/frame/MainFrame.cpp|LRESULT CMainFrame::OnCreate("
)
first=1
for row in "${cases[@]}"; do
    IFS='|' read -r symbol function file definition <<<"$row"
    # The map's lines: address (relative), size, alignment, then the (demangled) symbol.
    address="$(awk -v name="$symbol" '{ line = $0; sub(/^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9]+ +/, "", line)
                                        if (line == name) { print "0x" $1; exit } }' "$bin/TaviloStudio.map")"
    line="$(grep -n -m 1 -F -- "$definition" "$root/$file" | cut -d: -f1)"
    [ -n "$address" ] || { fail "$symbol: not in the linker's map"; continue; }
    [ -n "$line" ] || { fail "$symbol: no '$definition' in $file"; continue; }
    if [ "$first" -eq 1 ]; then
        first=0
        without="$(symbolize "$address")"
        case "$without" in
        "??|"*) ;;
        *) fail "without its PDB the program still resolves $address: $without" ;;
        esac
        cp "$bin/TaviloStudio.pdb" "$work/alone/"
    fi
    found="$(symbolize "$address")"
    found_function="${found%%|*}"
    found_place="$(tr '\\' / <<<"${found#*|}")"
    found_place="${found_place%:*}" # the column
    [ "$found_function" = "$function" ] ||
        fail "$address ($symbol) resolves to function '$found_function', not '$function'"
    case "$found_place" in
    */"$file:$line") ;;
    *) fail "$address ($symbol) resolves to $found_place, not $file:$line" ;;
    esac
    case "$found_place" in
    *"$root"* | *build*) fail "$address ($symbol): the PDB names a build folder: $found_place" ;;
    esac
done

# ---- the PDB's two ages: both are read, and they must agree ---------------------------------
# set_age PDB STREAM AGE: AGE as the third field of the stream's header, at byte 8 of the
# information stream (1) and of the DBI stream (3), where the PDB's own blocks put it.
set_age() {
    local offset
    offset="$(llvm-pdbutil-14 bytes --stream-data="$2:8@4" "$1" |
        sed -n 's/^ *\([0-9A-Fa-f]*\): .*/\1/p' | head -n 1)"
    [ -n "$offset" ] || { fail "no header of stream $2 in $1"; return; }
    printf "\\x$(printf %02x "$3")\\x00\\x00\\x00" |
        dd of="$1" bs=1 seek=$((16#$offset)) conv=notrunc status=none
}
# The key's middle part: the GUID's 32 digits, then the age in hex.
program_guid_age="$(cut -d/ -f2 <<<"$program_key")"
next_age=$((16#${program_guid_age:32} + 1))
mkdir -p "$work/ages"
for row in "3|the DBI stream's age alone" "1|the information stream's age alone"; do
    IFS='|' read -r stream what <<<"$row"
    cp "$bin/TaviloStudio.pdb" "$work/ages/TaviloStudio.pdb"
    set_age "$work/ages/TaviloStudio.pdb" "$stream" "$next_age"
    if bash "$key" "$work/ages/TaviloStudio.pdb" >/dev/null 2>&1; then
        fail "a PDB with $what changed is not refused"
    fi
done
cp "$bin/TaviloStudio.pdb" "$work/ages/TaviloStudio.pdb"
set_age "$work/ages/TaviloStudio.pdb" 1 "$next_age"
set_age "$work/ages/TaviloStudio.pdb" 3 "$next_age"
both_key="$(bash "$key" "$work/ages/TaviloStudio.pdb")" ||
    fail "a PDB with both ages changed alike is refused"
[ "$both_key" = "$(printf 'TaviloStudio.pdb/%s%X/TaviloStudio.pdb' "${program_guid_age:0:32}" \
    "$next_age")" ] ||
    fail "both ages changed to $next_age, the key says: $both_key"

# ---- the control client: shipped the same way -----------------------------------------------
# No debugging information in tavctl.exe, its own PDB named by file name with the GUID and age
# it asks for, and one of its functions resolved through that PDB alone.
client="$bin/tavctl.exe"
mkdir -p "$work/client"
cp "$client" "$bin/tavctl.pdb" "$work/client/"
client_sections="$(llvm-readobj-14 --sections "$client" | sed -n 's/^ *Name: \([^ ]*\).*/\1/p')"
[ -n "$client_sections" ] || fail "no sections read from tavctl.exe"
! grep -q '^\.debug' <<<"$client_sections" || fail "tavctl.exe carries debugging sections"
llvm-readobj-14 --file-headers "$client" | grep -Eq '^ *SymbolCount: 0$' ||
    fail "tavctl.exe carries a symbol table"
client_key="$(bash "$key" "$client")" || fail "tavctl.exe names no PDB"
[ "${client_key%%/*}" = tavctl.pdb ] || fail "tavctl.exe does not name tavctl.pdb alone: $client_key"
[ "$(bash "$key" "$bin/tavctl.pdb")" = "$client_key" ] ||
    fail "tavctl.pdb's GUID and age are not the ones tavctl.exe asks for ($client_key)"
client_symbol='tavctl::ParseMode(std::basic_string_view<wchar_t, std::char_traits<wchar_t> >)'
client_address="$(awk -v name="$client_symbol" '{ line = $0; sub(/^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9]+ +/, "", line)
                                                if (line == name) { print "0x" $1; exit } }' "$bin/tavctl.map")"
client_line="$(grep -n -m 1 -F 'std::optional<int> ParseMode(' "$root/tools/tavctl/Control.cpp" | cut -d: -f1)"
if [ -z "$client_address" ] || [ -z "$client_line" ]; then
    fail "ParseMode not in tavctl's map or its source"
else
    found="$( (cd "$work/empty" && llvm-symbolizer-14 --relative-address \
        --obj="$work/client/tavctl.exe" "$client_address" 2>/dev/null) | head -n 2 | paste -sd '|')"
    found_place="$(tr '\\' / <<<"${found#*|}")"
    [ "${found%%|*}" = "$client_symbol" ] || fail "tavctl's $client_address resolves to '${found%%|*}'"
    case "${found_place%:*}" in
    */tools/tavctl/Control.cpp:"$client_line") ;;
    *) fail "tavctl's $client_address resolves to $found_place, not Control.cpp:$client_line" ;;
    esac
fi

# ---- the PDB of another build is told apart -------------------------------------------------
# The source copied, one function added at the top of src/main.cpp (so the functions after it
# move), and the program built from it as the shipped one is.
source="$work/changed source"
mkdir -p "$source"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -xf - -C "$source"
sed -i '1i extern "C" int TaviloSymbolsTestAddition() { return 42; }' "$source/src/main.cpp"
(cd "$source" && cmake --preset default -B "$work/out" -DTAVILO_BUILD_TESTS=OFF >/dev/null)
cmake --build "$work/out" --target TaviloStudio >/dev/null
other_key="$(bash "$key" "$work/out/bin/TaviloStudio.exe")" || fail "the other build names no PDB"
[ "$(bash "$key" "$work/out/bin/TaviloStudio.pdb")" = "$other_key" ] ||
    fail "the other build's PDB does not match its own program"
[ "$other_key" != "$program_key" ] || fail "the changed build's program asks for the same PDB"
[ "$(bash "$key" "$work/out/bin/TaviloStudio.pdb")" != "$program_key" ] ||
    fail "the other build's PDB passes for the shipped program's"
# Beside the shipped program under its name, the other build's PDB is reported, not read.
cp "$work/out/bin/TaviloStudio.pdb" "$work/alone/TaviloStudio.pdb"
[ "$(symbolize 0x1000)" = "another build's PDB" ] ||
    fail "the other build's PDB beside the program was read as its own"

[ "$failures" -eq 0 ] && echo "symbols: all checks passed ($program_key)"
rm -rf "$work"
exit $((failures > 0))

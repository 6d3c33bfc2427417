#!/usr/bin/env bash
# The shipped program carries every protection that Windows' binary checks look for and this
# toolchain can build, read from the built file:
#   address-space randomisation   DYNAMIC_BASE and HIGH_ENTROPY_VA
#   no execution from data        NX_COMPAT; no section both writable and executable, none
#                                 shared and writable
#   shadow-stack compatible       CETCOMPAT in the extended DLL characteristics
#   a load configuration          with the security cookie, and DependentLoadFlags that resolve
#                                 the program's imports from System32 (0x800)
#   control-flow guard            GUARD_CF, instrumented, with a table of valid targets
#   stack protection              __stack_chk_fail called from a function with a buffer
#   imports                       known system libraries only (and ntdll)
# Usage: protections.sh [PROGRAM [MAP]] (the build's TaviloStudio.exe and its map by default;
# tavctl.exe too).
set -euo pipefail
# shellcheck source=built-program.sh
source "$(dirname "${BASH_SOURCE[0]}")/built-program.sh"

headers="$(llvm-readobj-14 --file-headers "$program")"
# The optional header's DllCharacteristics: the second "Characteristics [" block.
dll_characteristics="$(awk '/Characteristics \[/ { n++ } n == 2 { print } /^ *\]/ && n == 2 { exit }' <<<"$headers")"
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT GUARD_CF; do
    grep -q "IMAGE_DLL_CHARACTERISTICS_$flag " <<<"$dll_characteristics" ||
        fail "no $flag in the DLL characteristics"
done
image_base="$(sed -n 's/^ *ImageBase: \(0x[0-9A-Fa-f]*\)$/\1/p' <<<"$headers")"
[ -n "$image_base" ] || fail "no image base read"

# ---- sections -----------------------------------------------------------------------------
sections="$(llvm-readobj-14 --sections "$program")"
[ "$(grep -c '^ *Name: ' <<<"$sections")" -gt 0 ] || fail "no sections read"
while read -r name flags; do
    case "$flags" in *W*X* | *X*W*) fail "section $name is writable and executable" ;; esac
    case "$flags" in *W*S* | *S*W*) fail "section $name is shared and writable" ;; esac
done < <(awk '/^ *Name: / { if (name != "") print name, flags; name = $2; flags = "" }
              /IMAGE_SCN_MEM_WRITE/ { flags = flags "W" }
              /IMAGE_SCN_MEM_EXECUTE/ { flags = flags "X" }
              /IMAGE_SCN_MEM_SHARED/ { flags = flags "S" }
              END { if (name != "") print name, flags }' <<<"$sections")

# ---- shadow stacks ------------------------------------------------------------------------
grep -q 'IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT' <<<"$(llvm-readobj-14 --coff-debug-directory "$program")" ||
    fail "not marked CET compatible"

# ---- the load configuration and control-flow guard ---------------------------------------
config="$(llvm-readobj-14 --coff-load-config "$program")"
field() { sed -n "s/^ *$1: \([0-9A-Fa-fx]*\).*/\1/p" <<<"$config" | head -n 1; }
size="$(field Size)"
if [ -z "$size" ]; then
    fail "no load configuration"
else
    [ $((size)) -ge $((0x94)) ] || fail "the load configuration is too short for the guard ($size)"
    [ "$(field DependentLoadFlags)" = 0x800 ] ||
        fail "DependentLoadFlags is $(field DependentLoadFlags), not 0x800 (System32)"
    cookie="$(field SecurityCookie)"
    [ $((cookie)) -gt $((image_base)) ] || fail "no security cookie in the image ($cookie)"
    [ $(($(field GuardCFCheckFunction))) -ne 0 ] || fail "no guard check function pointer"
    [ $(($(field GuardCFCheckDispatch))) -ne 0 ] || fail "no guard dispatch function pointer"
    [ $(($(field GuardCFFunctionTable))) -ne 0 ] || fail "no table of valid call targets"
    [ "$(field GuardCFFunctionCount)" -gt 0 ] || fail "the table of valid call targets is empty"
    guard_flags="$(field GuardFlags)"
    # IMAGE_GUARD_CF_INSTRUMENTED and IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT.
    [ $((guard_flags & 0x500)) -eq $((0x500)) ] || fail "guard flags $guard_flags lack 0x500"
    # The linker writes those flags for any link asked for the guard; the code is guarded only
    # where its indirect calls go through the dispatch pointer, which the code reaches directly
    # or through the pointer to it that the compiler keeps (.refptr).
    dispatch="$(printf '0x%x' $(($(field GuardCFCheckDispatch))))"
    targets=("# $dispatch\$")
    refptr="$(awk '$NF == ".refptr.__guard_dispatch_icall_fptr" { print $1; exit }' "$map")"
    [ -n "$refptr" ] && targets+=("# $(printf '0x%x' $((image_base + 0x$refptr)))\$")
    code="$(llvm-objdump-14 -d --no-show-raw-insn --section=.text "$program")"
    guarded=0
    for target in "${targets[@]}"; do
        guarded=$((guarded + $(grep -c -- "$target" <<<"$code" || true)))
    done
    [ "$guarded" -gt 0 ] || fail "no indirect call of the program's code goes through the guard"
fi

# ---- the stack protector ------------------------------------------------------------------
# The map's lines: address (relative), size, alignment, then the (demangled) symbol.
symbol_address() {
    awk -v name="$1" '{ line = $0; sub(/^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +[0-9]+ +/, "", line)
                       if (index(line, name) == 1) { print $1; exit } }' "$map"
}
check_fail="$(symbol_address __stack_chk_fail)"
# A function with a buffer on its stack (the program: InstallDir's 260 characters, read into
# it inline; tavctl: an escape's), where the protector must be.
buffered="$(symbol_address "$buffered_function")"
if [ -z "$check_fail" ] || [ -z "$buffered" ]; then
    fail "__stack_chk_fail or $buffered_function missing from the map"
else
    # The function ends where the next symbol of the map starts.
    # (The map's addresses are eight lower-case hex digits: compared as text, they sort.)
    next="$(awk -v start="$buffered" 'length($1) == 8 && $1 ~ /^[0-9a-f]+$/ && $1 > start &&
              (best == "" || $1 < best) { best = $1 } END { print best }' "$map")"
    calls="$(llvm-objdump-14 -d --no-show-raw-insn \
        --start-address=$((image_base + 0x$buffered)) --stop-address=$((image_base + 0x$next)) \
        "$program" | grep -ciE "call.*0x0*$(printf '%x' $((image_base + 0x$check_fail)))" || true)"
    [ "$calls" -gt 0 ] || fail "$buffered_function does not call __stack_chk_fail"
fi

# ---- imports: known system libraries only --------------------------------------------------
# Windows 10's KnownDLLs (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs),
# which are mapped from System32 whatever folder the program starts from, and ntdll, which is
# in every process before the program.
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
       msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32
       shlwapi user32 wldap32 ws2_32 ntdll"
imports="$(llvm-readobj-14 --coff-imports "$program" | sed -n 's/^ *Name: \([^ ]*\.dll\)$/\1/Ip')"
[ -n "$imports" ] || fail "no imports read"
for library in $imports; do
    base="$(tr '[:upper:]' '[:lower:]' <<<"${library%.*}")"
    grep -qw -- "$base" <<<"$known" || fail "imports $library, which is no known system library"
done

[ "$failures" -eq 0 ] && echo "protections: all present ($(tr '\n' ' ' <<<"$imports"))"
exit $((failures > 0))

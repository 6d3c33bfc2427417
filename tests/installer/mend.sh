#!/usr/bin/env bash
# installer/mend-package.sh and installer/check-package.sh on packages wixl makes here from the
# built program: the mend works on the package it is given by any name, relative or absolute,
# and writes nowhere else; the check refuses every package whose tables lost what the mend is
# for; and the mend refuses a package it cannot mend and leaves it as it was.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/build/bin"
mend="$root/installer/mend-package.sh"
check="$root/installer/check-package.sh"
work="$root/build/mend-test"
rm -rf "$work"
mkdir -p "$work/tmp"
# Anything the scripts put into the temporary folder shows up here.
export TMPDIR="$work/tmp"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

field() { msiinfo export "$bin/TaviloStudio.msi" "$1" | tr -d '\r' | awk -F'\t' -v key="$2" -v col="$3" 'NR > 3 && $1 == key { print $col }'; }
file_version="$(field File TaviloStudioExe 5)"
language="$(field File TaviloStudioExe 6)"
version="${file_version%.*}"
[ -n "$file_version" ] && [ -n "$language" ] || { echo "cannot read the build's package" >&2; exit 1; }

# The package as wixl makes it, before any mend.
mkdir -p "$work/wixl"
cp "$bin/TaviloStudio.exe" "$bin/tavctl.exe" "$root/res/icons/app.ico" "$work/wixl/"
(cd "$work/wixl" && wixl -a x64 -D ProductVersion="$version" -D ProgramFile=TaviloStudio.exe \
    -D ControlClientFile=tavctl.exe -D IconFile=app.ico -o unmended.msi "$root/installer/TaviloStudio.wxs")
unmended="$work/wixl/unmended.msi"
bash "$check" "$unmended" "$file_version" "$language" 2>/dev/null &&
    fail "the check passed a package wixl made and nobody mended"

# ---- the mend, by every kind of name: the package itself is mended, nothing else written ----
# FOLDER RUN_IN NAME: the package is FOLDER/p.msi, the mend runs in RUN_IN and is given NAME.
names=(
    "relative, in its folder|rel|rel|p.msi"
    "relative, from another folder|up|up/elsewhere|../p.msi"
    "absolute|abs|anywhere|$work/abs/p.msi"
    "blanks in the folder|with blanks|with blanks|./p.msi"
)
for row in "${names[@]}"; do
    IFS='|' read -r name folder run_in given <<<"$row"
    mkdir -p "$work/$folder" "$work/$run_in"
    cp "$unmended" "$work/$folder/p.msi"
    (cd "$work/$run_in" && bash "$mend" "$given" "$file_version" "$language") ||
        fail "$name: the mend failed"
    bash "$check" "$work/$folder/p.msi" "$file_version" "$language" ||
        fail "$name: the package given is not mended"
    stray="$(cd "$work" && find . -path ./wixl -prune -o -type f ! -path "./$folder/p.msi" -newer "$unmended" -print)"
    [ -z "$stray" ] || fail "$name: the mend wrote elsewhere: $stray"
    rm -rf "${work:?}/$folder" "${work:?}/$run_in"
done

# ---- the check refuses each loss ------------------------------------------------------------
mended="$work/mended.msi"
cp "$unmended" "$mended"
bash "$mend" "$mended" "$file_version" "$language"
code="$(msiinfo export "$mended" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')"
# upgrade_rows ROWS...: an Upgrade table of exactly these rows,
# "MIN MAX ATTRIBUTES REMOVE PROPERTY" (REMOVE - for none).
upgrade_rows() {
    msiinfo export "$mended" Upgrade | tr -d '\r' | head -n 3 >"$work/Upgrade.idt"
    local r min max attributes remove property
    for r in "$@"; do
        read -r min max attributes remove property <<<"$r"
        [ "$remove" = - ] && remove=
        printf '%s\t%s\t%s\t\t%s\t%s\t%s\n' "$code" "$min" "$max" "$attributes" "$remove" "$property" >>"$work/Upgrade.idt"
    done
    (cd "$work" && msibuild "$damaged" -i Upgrade.idt)
}
older="0.0.0 $version 768 Complete OLDERFOUND"
newer="$version 127.0.0 514 - NEWERFOUND"
# name|what is done to a mended package|what the check names
losses=(
    "only OLDERFOUND, as wixl wrote it (no downgrade protection)|upgrade_rows '0.0.0 $version 256 - OLDERFOUND'|Upgrade table"
    "no NEWERFOUND|upgrade_rows '$older'|Upgrade table"
    "NEWERFOUND not detect-only|upgrade_rows '$older' '$version 127.0.0 512 - NEWERFOUND'|Upgrade table"
    "OLDERFOUND's maximum exclusive|upgrade_rows '0.0.0 $version 256 Complete OLDERFOUND' '$newer'|Upgrade table"
    "OLDERFOUND removing ALL (the old product's -uninstall under Wine)|upgrade_rows '0.0.0 $version 768 - OLDERFOUND' '$newer'|Upgrade table"
    "a third row left beside the two|upgrade_rows '$older' '$newer' '0.0.0 $version 256 - OLDERFOUND'|Upgrade table"
    "no version on the program's row|msibuild \"\$damaged\" -q \"UPDATE File SET Version='' WHERE File='TaviloStudioExe'\"|version"
    "no version on the control client's row|msibuild \"\$damaged\" -q \"UPDATE File SET Version='' WHERE File='TavctlExe'\"|the control client's File row"
    "the program's hash row back|msibuild \"\$damaged\" -q \"INSERT INTO MsiFileHash (File_, Options, HashPart1, HashPart2, HashPart3, HashPart4) VALUES ('TaviloStudioExe', 0, 1, 2, 3, 4)\"|MsiFileHash"
    "root 4 on a registry row|msibuild \"\$damaged\" -q \"UPDATE Registry SET Root=4 WHERE Component_='StartMenuShortcut'\"|root"
    "the registry table gone (read as no rows, it would have no bad root)|msibuild \"\$damaged\" -q \"DROP TABLE Registry\"|cannot read table Registry"
    "the maker folder's removal on the wrong folder|msibuild \"\$damaged\" -q \"UPDATE RemoveFile SET DirProperty='MenuProductFolder' WHERE FileKey='RemoveMenuMakerFolder'\"|maker folder"
)
bash "$check" "$mended" "$file_version" "$language" || fail "the check refused a mended package"
for row in "${losses[@]}"; do
    IFS='|' read -r name damage named <<<"$row"
    damaged="$work/damaged.msi"
    cp "$mended" "$damaged"
    eval "$damage" >/dev/null || fail "$name: cannot make the case"
    if bash "$check" "$damaged" "$file_version" "$language" 2>"$work/check.log"; then
        fail "$name: the check passed it"
    elif ! grep -q "$named" "$work/check.log"; then
        fail "$name: refused, but not for it: $(cat "$work/check.log")"
    fi
done

# ---- the mend refuses what it cannot do, and changes nothing then --------------------------
cp "$unmended" "$work/no-newer.msi"
damaged="$work/no-newer.msi"
upgrade_rows "0.0.0 $version 256 - OLDERFOUND"
cp "$damaged" "$work/no-newer.before"
bash "$mend" "$damaged" "$file_version" "$language" 2>/dev/null &&
    fail "the mend passed a package without NEWERFOUND"
cmp -s "$damaged" "$work/no-newer.before" || fail "a refused mend changed the package"
bash "$mend" "$work/missing.msi" "$file_version" "$language" 2>/dev/null &&
    fail "the mend passed a package that does not exist"
[ ! -e "$work/missing.msi" ] || fail "the mend made a package that did not exist"
leftovers="$(find "$work" -name '.mend.*' -o -path "$work/tmp/*" | head -n 5)"
[ -z "$leftovers" ] || fail "left behind: $leftovers"

[ "$failures" -eq 0 ] && echo "mend: all checks passed"
exit $((failures > 0))

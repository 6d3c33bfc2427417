#!/usr/bin/env bash
# Reads a mended package's tables back and fails unless they hold what mend-package.sh is for:
#
#   check-package.sh PACKAGE FILE_VERSION LANGUAGE
#
# - the program's and the control client's File rows carry FILE_VERSION and LANGUAGE, and have
#   no hash row;
# - the Upgrade table has exactly two rows, both of the package's upgrade code: OLDERFOUND from
#   0.0.0 to this version, both bounds inclusive, removing the feature Complete, which removes
#   the installed product, and NEWERFOUND from above this version, detect only, which refuses
#   a downgrade;
# - every registry row has a root Windows knows;
# - the common maker folder's removal names its folder.
# Each fault is named on the standard error; the exit code is 1 when there is one.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE FILE_VERSION LANGUAGE" >&2; exit 2; }
package="$1" file_version="$2" language="$3"
[ -f "$package" ] || { echo "check-package: no such package: $package" >&2; exit 2; }
version="${file_version%.*}"
faults=0
fault() { printf 'check-package: %s: %s\n' "$package" "$*" >&2; faults=$((faults + 1)); }

# table NAME: the table's rows (without its three header lines), tab-separated.
table() {
    local text
    text="$(msiinfo export "$package" "$1")" || { fault "cannot read table $1"; return 0; }
    printf '%s\n' "$text" | tr -d '\r' | tail -n +4 | sed '/^$/d'
}
# field TABLE KEY COLUMN: one column of the row whose first column is KEY.
field() { table "$1" | awk -F'\t' -v key="$2" -v col="$3" '$1 == key { print $col }'; }

# A fault counted inside table() is lost with the command substitution or pipeline it runs in,
# and an unreadable table reads as no rows, which some checks below would take for right. So
# every table they need is read here first, in this shell. (A package without an MsiFileHash
# table has no hash row: that one may be missing.)
for name in Property File Upgrade Registry RemoveFile; do
    msiinfo export "$package" "$name" >/dev/null 2>&1 || fault "cannot read table $name"
done
if msiinfo tables "$package" 2>/dev/null | grep -qx MsiFileHash; then
    msiinfo export "$package" MsiFileHash >/dev/null 2>&1 || fault "cannot read table MsiFileHash"
fi

[ "$(field Property ProductVersion 2)" = "$version" ] ||
    fault "ProductVersion is '$(field Property ProductVersion 2)', not $version"
upgrade_code="$(field Property UpgradeCode 2)"
[ -n "$upgrade_code" ] || fault "no UpgradeCode property"

for row in "TaviloStudioExe|the program" "TavctlExe|the control client"; do
    IFS='|' read -r file what <<<"$row"
    [ "$(field File "$file" 5)" = "$file_version" ] ||
        fault "$what's File row has version '$(field File "$file" 5)', not $file_version"
    [ "$(field File "$file" 6)" = "$language" ] ||
        fault "$what's File row has language '$(field File "$file" 6)', not $language"
    [ -z "$(field MsiFileHash "$file" 1)" ] || fault "$what still has an MsiFileHash row"
done

# UpgradeCode VersionMin VersionMax Language Attributes Remove ActionProperty
expected="$(printf '%s\t%s\t%s\t\t%s\t%s\t%s\n' \
    "$upgrade_code" 0.0.0 "$version" 768 Complete OLDERFOUND \
    "$upgrade_code" "$version" 127.0.0 514 "" NEWERFOUND | sort)"
actual="$(table Upgrade | sort)"
[ "$actual" = "$expected" ] ||
    fault "the Upgrade table holds"$'\n'"${actual:-(no rows)}"$'\n'"instead of"$'\n'"$expected"

bad_roots="$(table Registry | awk -F'\t' '$2 !~ /^(-1|0|1|2|3)$/ { print $1 " (root " $2 ")" }')"
[ -z "$bad_roots" ] || fault "registry rows with a root Windows does not know: $bad_roots"

[ "$(field RemoveFile RemoveMenuMakerFolder 4)" = MenuMakerFolder ] ||
    fault "the maker folder's removal names '$(field RemoveFile RemoveMenuMakerFolder 4)', not MenuMakerFolder"

exit $((faults > 0))

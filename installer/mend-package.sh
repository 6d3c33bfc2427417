#!/usr/bin/env bash
# Mends a package built by wixl where wixl cannot say what Windows Installer needs:
#
#   mend-package.sh PACKAGE FILE_VERSION LANGUAGE
#
# - The program's and the control client's File rows get their four-part version (both carry
#   the same) and language, and lose their hash rows. An unversioned file in a package never
#   replaces a versioned one on disk, so without the version an upgrade would keep the old
#   program.
# - The Upgrade rows' upper bounds become inclusive (wixl ignores IncludeMaximum): a rebuild
#   of the installed version replaces it instead of installing beside it. The removing row
#   names the feature to remove, Complete (every version's one feature), in its Remove column
#   (wixl has no attribute for it): Windows removes the whole product all the same, and Wine's
#   installer, which sets no UPGRADINGPRODUCTCODE in the old product's removal, then has
#   REMOVE="Complete" there rather than "ALL", so the old product runs no "-uninstall".
# - The registry root HKMU, which wixl writes as 4 (no root Windows knows), becomes -1.
# - The common maker folder's removal names its folder (wixl drops RemoveFolder's Directory
#   attribute).
#
# The package is mended in a copy beside it, the copy's tables are read back and checked by
# check-package.sh, and only then does the copy replace PACKAGE. Anything that fails leaves
# PACKAGE as it was and exits non-zero.
set -euo pipefail
say() { printf 'mend-package: %s\n' "$*" >&2; }
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE FILE_VERSION LANGUAGE" >&2; exit 2; }
version="$2" language="$3"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { say "bad version: $version"; exit 2; }
[[ "$language" =~ ^[0-9]+$ ]] || { say "bad language: $language"; exit 2; }
[ -f "$1" ] || { say "no such package: $1"; exit 2; }
# msibuild makes a new, empty database when the name it is given does not exist: every name
# below is absolute, so a change of folder cannot send a change into a new file.
package="$(realpath -e -- "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in msibuild msiinfo realpath; do
    command -v "$tool" >/dev/null || { say "missing tool: $tool"; exit 1; }
done

work="$(mktemp -d "$(dirname "$package")/.mend.XXXXXX")"
trap 'rm -rf "$work"' EXIT
copy="$work/package.msi"
cp -- "$package" "$copy"

# msibuild exits non-zero on a query it cannot run, but changes no row and says nothing for a
# WHERE that matches nothing: check-package.sh reads every mended row back.
query() { msibuild "$copy" -q "$1" || { say "msibuild failed: $1"; exit 1; }; }

for file in TaviloStudioExe TavctlExe; do
    query "UPDATE File SET Version='$version', Language='$language' WHERE File='$file'"
    query "DELETE FROM MsiFileHash WHERE File_='$file'"
done
query "UPDATE Registry SET Root=-1 WHERE Root=4"
query "UPDATE RemoveFile SET DirProperty='MenuMakerFolder' WHERE FileKey='RemoveMenuMakerFolder'"

# Attributes is one of the Upgrade table's key columns, so the rows are rewritten whole: the
# table is exported, changed and imported, which replaces the table. (A "DELETE FROM Upgrade"
# first is no help: msibuild's removes only every other row.)
# 256 minimum inclusive, 512 maximum inclusive, 2 detect only.
msiinfo export "$copy" Upgrade | tr -d '\r' >"$work/Upgrade.idt.in" ||
    { say "cannot export the Upgrade table"; exit 1; }
awk -F'\t' 'BEGIN { OFS = "\t" }
    NR > 3 && $7 == "OLDERFOUND" { $5 = 768; $6 = "Complete" }
    NR > 3 && $7 == "NEWERFOUND" { $5 = 514 }
    { print }' "$work/Upgrade.idt.in" >"$work/Upgrade.idt"
# msibuild takes the table's name from the file's, in the folder it runs in.
(cd "$work" && msibuild "$copy" -i Upgrade.idt) || { say "cannot import the Upgrade table"; exit 1; }

bash "$here/check-package.sh" "$copy" "$version" "$language" ||
    { say "$package is left unmended"; exit 1; }
mv -f -- "$copy" "$package"

#!/usr/bin/env bash
# Mends a package built by wixl where wixl cannot say what Windows Installer needs:
#
#   mend-package.sh PACKAGE FILE_VERSION LANGUAGE
#
# - The program's File row gets its four-part version and language, and loses its hash row.
#   An unversioned file in a package never replaces a versioned one on disk, so without the
#   version an upgrade would keep the old program.
# - The Upgrade rows' upper bounds become inclusive (wixl ignores IncludeMaximum): a rebuild
#   of the installed version replaces it instead of installing beside it.
# - RemoveFile rows wixl has no element for: the installing user's own Start-menu shortcut
#   and folders that "-install" made before the package owned the shortcut, and the common
#   maker folder's removal (wixl drops RemoveFolder's Directory attribute).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE FILE_VERSION LANGUAGE" >&2; exit 2; }
package="$1" version="$2" language="$3"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "bad version: $version" >&2; exit 2; }
[[ "$language" =~ ^[0-9]+$ ]] || { echo "bad language: $language" >&2; exit 2; }

query() { msibuild "$package" -q "$1"; }

query "UPDATE File SET Version='$version', Language='$language' WHERE File='TaviloStudioExe'"
query "DELETE FROM MsiFileHash WHERE File_='TaviloStudioExe'"

query "UPDATE RemoveFile SET DirProperty='MenuMakerFolder' WHERE FileKey='RemoveMenuMakerFolder'"
# InstallMode 1: on installation (and repair) of the shortcut's component. The name is exact,
# never a pattern: a pattern matches short names too, and so files of the user's own.
for row in "OldUserShortcut|Tavilo.lnk|OLDUSERPRODUCTMENU" "OldUserProductMenu||OLDUSERPRODUCTMENU" \
           "OldUserMakerMenu||OLDUSERMAKERMENU"; do
    IFS='|' read -r key name property <<<"$row"
    query "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('$key', 'StartMenuShortcut', '$name', '$property', 1)"
done

# Attributes is one of the Upgrade table's key columns, so the rows are rewritten whole.
# 256 minimum inclusive, 512 maximum inclusive, 2 detect only.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
msiinfo export "$package" Upgrade | tr -d '\r' >"$work/Upgrade.idt.in"
awk -F'\t' 'BEGIN { OFS = "\t" }
    NR > 3 && $7 == "OLDERFOUND" { $5 = 768 }
    NR > 3 && $7 == "NEWERFOUND" { $5 = 514 }
    { print }' "$work/Upgrade.idt.in" >"$work/Upgrade.idt"
grep -q $'\t768\t' "$work/Upgrade.idt" && grep -q $'\t514\t' "$work/Upgrade.idt" ||
    { echo "no OLDERFOUND and NEWERFOUND rows in $package" >&2; exit 1; }
query "DELETE FROM Upgrade"
(cd "$work" && msibuild "$package" -i Upgrade.idt)

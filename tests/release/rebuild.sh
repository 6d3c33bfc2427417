#!/usr/bin/env bash
# The same source builds the same programs elsewhere: the sources are copied to another
# folder, built there into yet another, and the program, the control client and their symbols
# (the PDBs) must equal the main build's byte for byte.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$root/build/rebuild-test"
rm -rf "$work"
source="$work/elsewhere/a copy of the source"
mkdir -p "$source"
# What the main build was built from: the tracked files and new ones not ignored.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -xf - -C "$source"
# The shipped program's preset (its toolchain and build type), into another folder.
(cd "$source" && cmake --preset default -B "$work/out" -DTAVILO_BUILD_TESTS=OFF >/dev/null)
cmake --build "$work/out" --target TaviloStudio tavctl >/dev/null
status=0
for file in TaviloStudio.exe TaviloStudio.pdb tavctl.exe tavctl.pdb; do
    if cmp "$root/build/bin/$file" "$work/out/bin/$file"; then
        echo "rebuild: $file is identical"
    else
        echo "FAILED: $file differs between the two builds" >&2
        status=1
    fi
done
rm -rf "$work"
exit $status

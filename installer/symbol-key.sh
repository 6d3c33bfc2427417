#!/usr/bin/env bash
# Prints the symbol-store path of a program's PDB, as a Windows debugger looks it up, or of a
# PDB, as a symbol store files it:
#
#   symbol-key.sh PROGRAM.exe   the PDB the program's debug directory (CodeView record) names
#   symbol-key.sh SYMBOLS.pdb   the PDB itself, from its own GUID and age
#
# Both print NAME/GUIDAGE/NAME (the GUID's 32 hex digits, then the age in hex): a debugger
# takes a PDB for a program only when the two agree. A PDB holds its age twice, in its
# information stream and in its DBI stream (the one debuggers compare); a PDB whose two ages
# differ is refused. Exits 1 when there is nothing to read or the ages differ.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PROGRAM.exe|SYMBOLS.pdb" >&2; exit 2; }
file="$1"
case "$file" in
*.[pP][dD][bB])
    # The two streams' headers, each section's own "Age:" line.
    headers="$(llvm-pdbutil-14 pdb2yaml -pdb-stream -dbi-stream "$file" 2>/dev/null)" || exit 1
    field() { # SECTION NAME
        awk -v section="$1:" -v name="$2:" '/^[^ ]/ { in_section = ($1 == section) }
            in_section && $1 == name { print $2; exit }' <<<"$headers"
    }
    guid="$(field PdbStream Guid | tr -d "'{}-")"
    info_age="$(field PdbStream Age)"
    age="$(field DbiStream Age)"
    if [ -z "$info_age" ] || [ -z "$age" ] || [ "$info_age" != "$age" ]; then
        echo "$file: the information stream's age (${info_age:-none}) and the DBI stream's" \
            "(${age:-none}) differ" >&2
        exit 1
    fi
    name="$(basename "$file")"
    ;;
*)
    record="$(llvm-readobj-14 --coff-debug-directory "$file" 2>/dev/null)" || exit 1
    # The record holds the GUID as stored: its first three fields little-endian.
    read -r -a b <<<"$(sed -n 's/^ *PDBGUID: (\(.*\))/\1/p' <<<"$record" | head -n 1)"
    [ "${#b[@]}" -eq 16 ] || exit 1
    guid="${b[3]}${b[2]}${b[1]}${b[0]}${b[5]}${b[4]}${b[7]}${b[6]}$(printf '%s' "${b[@]:8}")"
    age="$(sed -n 's/^ *PDBAge: \([0-9]*\).*/\1/p' <<<"$record" | head -n 1)"
    name="$(sed -n 's/^ *PDBFileName: \(.*\)$/\1/p' <<<"$record" | head -n 1)"
    ;;
esac
[ -n "$guid" ] && [ -n "$age" ] && [ -n "$name" ] || exit 1
printf '%s/%s%X/%s\n' "$name" "${guid^^}" "$age" "$name"

#!/usr/bin/env bash
# Makes the release artefacts from a built tree:
#
#   release.sh BUILD_BIN OUT_DIR
#
# OUT_DIR receives the program TaviloStudio.exe and the control client tavctl.exe (no
# debugging information in either), their symbols TaviloStudio.pdb and tavctl.pdb (which each
# names, with the GUID and age it asks for), the package TaviloStudio.msi made from those very
# two (without the PDBs), and SHA256SUMS over the five.
#
# The release is made in a staging folder beside OUT_DIR and takes OUT_DIR's place only when
# it is complete: a release that fails (a signature, say) leaves an earlier release in OUT_DIR
# untouched, and a complete one replaces it whole. OUT_DIR holds the release alone (or an
# earlier one, whose DWARF symbols TaviloStudio.debug go with it): one with other files in it
# is refused, as they would go with the old release.
#
# Signing, when a certificate is configured through the environment:
#   TAVILO_SIGN_PFX            a PKCS#12 file with the code-signing certificate and its key
#   TAVILO_SIGN_PASSWORD_FILE  a file holding the PKCS#12 file's password (never the password
#                              itself: it would show in the process list and in logs)
#   TAVILO_SIGN_TIMESTAMP_URL  optional, an RFC 3161 time-stamping service
# the program and the control client are signed before they go into the package, and the package is signed last, so
# its signature covers the signed program inside it. Both with SHA-256 digests.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_BIN OUT_DIR" >&2; exit 2; }
bin="$(cd "$1" && pwd)"
out="$(realpath -m -- "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
say() { printf '[release] %s\n' "$*" >&2; }
artefacts=(TaviloStudio.exe TaviloStudio.pdb tavctl.exe tavctl.pdb TaviloStudio.msi SHA256SUMS)
earlier=(TaviloStudio.debug) # what earlier releases held

if [ -e "$out" ]; then
    [ -d "$out" ] && [ ! -L "$out" ] || { say "$out is not a folder"; exit 1; }
    for file in "$out"/* "$out"/.[!.]*; do
        [ -e "$file" ] || continue
        case " ${artefacts[*]} ${earlier[*]} " in
        *" $(basename "$file") "*) ;;
        *) say "$out holds $(basename "$file"), which is no part of a release: refused"; exit 1 ;;
        esac
    done
fi
mkdir -p "$(dirname "$out")"
stage="$(mktemp -d "$(dirname "$out")/.$(basename "$out").staging.XXXXXX")"
old="$stage.old"
trap 'rm -rf "$stage" "$old"' EXIT

for tool in wixl msibuild msiinfo osslsigncode sha256sum llvm-readobj-14 llvm-pdbutil-14; do
    command -v "$tool" >/dev/null || { say "missing tool: $tool"; exit 1; }
done
for file in TaviloStudio.exe TaviloStudio.pdb tavctl.exe tavctl.pdb TaviloStudio.msi; do
    [ -f "$bin/$file" ] || { say "not built: $bin/$file"; exit 1; }
done
# A PDB left from another build would be useless to a debugger, which takes only the one the
# program names (file name, GUID and age).
for name in TaviloStudio tavctl; do
    program_key="$(bash "$here/symbol-key.sh" "$bin/$name.exe")" ||
        { say "$name.exe names no PDB"; exit 1; }
    [ "$(bash "$here/symbol-key.sh" "$bin/$name.pdb")" = "$program_key" ] ||
        { say "$name.pdb is not the symbols of this $name.exe ($program_key)"; exit 1; }
done

sign=0
if [ -n "${TAVILO_SIGN_PFX:-}" ]; then
    [ -f "$TAVILO_SIGN_PFX" ] || { say "TAVILO_SIGN_PFX: no such file"; exit 1; }
    [ -n "${TAVILO_SIGN_PASSWORD_FILE:-}" ] && [ -f "$TAVILO_SIGN_PASSWORD_FILE" ] ||
        { say "TAVILO_SIGN_PASSWORD_FILE must name the file holding the certificate's password"; exit 1; }
    sign=1
else
    say "not signed: no certificate configured (TAVILO_SIGN_PFX)"
fi

# sign_file FILE [EXTRA OPTIONS]: signs FILE in place.
sign_file() {
    local file="$1"
    shift
    local stamp=()
    [ -n "${TAVILO_SIGN_TIMESTAMP_URL:-}" ] && stamp=(-ts "$TAVILO_SIGN_TIMESTAMP_URL")
    rm -f "$file.signed"
    osslsigncode sign -pkcs12 "$TAVILO_SIGN_PFX" -readpass "$TAVILO_SIGN_PASSWORD_FILE" \
        -h sha256 -n "Tavilo" "${stamp[@]}" "$@" -in "$file" -out "$file.signed" >/dev/null ||
        { rm -f "$file.signed"; say "signing $(basename "$file") failed"; exit 1; }
    mv "$file.signed" "$file"
}

# The package's version, and the program's file version and language, as the build made them.
field() { msiinfo export "$bin/TaviloStudio.msi" "$1" | tr -d '\r' | awk -F'\t' -v key="$2" -v col="$3" 'NR > 3 && $1 == key { print $col }'; }
version="$(field Property ProductVersion 2)"
file_version="$(field File TaviloStudioExe 5)"
language="$(field File TaviloStudioExe 6)"
[ -n "$version" ] && [ -n "$file_version" ] && [ -n "$language" ] ||
    { say "cannot read the versions from $bin/TaviloStudio.msi"; exit 1; }

cp "$bin/TaviloStudio.exe" "$bin/TaviloStudio.pdb" "$bin/tavctl.exe" "$bin/tavctl.pdb" "$stage/"
if [ "$sign" -eq 1 ]; then
    sign_file "$stage/TaviloStudio.exe"
    sign_file "$stage/tavctl.exe"
fi

# The package is made again around the program in the staging folder (signed or not), as the
# build makes it: wixl takes files relative to the folder it runs in.
icon="$(realpath --relative-to="$stage" "$here/../res/icons/app.ico")"
(cd "$stage" && wixl -a x64 -D ProductVersion="$version" -D ProgramFile=TaviloStudio.exe \
    -D ControlClientFile=tavctl.exe -D IconFile="$icon" -o TaviloStudio.msi "$here/TaviloStudio.wxs") ||
    { say "wixl failed"; exit 1; }
bash "$here/mend-package.sh" "$stage/TaviloStudio.msi" "$file_version" "$language" ||
    { say "the package could not be mended"; exit 1; }
# The signature also covers the package's stream metadata (MsiDigitalSignatureEx).
[ "$sign" -eq 1 ] && sign_file "$stage/TaviloStudio.msi" -add-msi-dse

(cd "$stage" && sha256sum TaviloStudio.exe TaviloStudio.pdb tavctl.exe tavctl.pdb \
    TaviloStudio.msi >SHA256SUMS)
for file in "${artefacts[@]}"; do
    [ -s "$stage/$file" ] || { say "incomplete: no $file"; exit 1; }
done

# Complete: the staging folder takes OUT_DIR's place (two renames in one folder), and the
# earlier release goes.
chmod 755 "$stage"
[ -e "$out" ] && mv -T -- "$out" "$old"
if ! mv -T -- "$stage" "$out"; then
    # The earlier release goes back where it was rather than with the staging folder.
    [ -e "$old" ] && mv -T -- "$old" "$out"
    say "could not move the release into $out; the earlier one is kept"
    exit 1
fi
rm -rf -- "$old"

state=unsigned
[ "$sign" -eq 1 ] && state=signed
say "made in $out ($state):"
(cd "$out" && ls -l "${artefacts[@]}") >&2

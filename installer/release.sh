#!/usr/bin/env bash
# Makes the release artefacts from a built tree:
#
#   release.sh BUILD_BIN OUT_DIR
#
# OUT_DIR receives the stripped program TaviloStudio.exe, its symbols TaviloStudio.debug, the
# package TaviloStudio.msi made from that very program, and SHA256SUMS over the three.
#
# Signing, when a certificate is configured through the environment:
#   TAVILO_SIGN_PFX            a PKCS#12 file with the code-signing certificate and its key
#   TAVILO_SIGN_PASSWORD_FILE  a file holding the PKCS#12 file's password (never the password
#                              itself: it would show in the process list and in logs)
#   TAVILO_SIGN_TIMESTAMP_URL  optional, an RFC 3161 time-stamping service
# the program is signed before it goes into the package, and the package is signed last, so
# its signature covers the signed program inside it. Both with SHA-256 digests.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_BIN OUT_DIR" >&2; exit 2; }
bin="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
say() { printf '[release] %s\n' "$*" >&2; }

for tool in wixl msibuild msiinfo osslsigncode sha256sum; do
    command -v "$tool" >/dev/null || { say "missing tool: $tool"; exit 1; }
done
for file in TaviloStudio.exe TaviloStudio.debug TaviloStudio.msi; do
    [ -f "$bin/$file" ] || { say "not built: $bin/$file"; exit 1; }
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

rm -f "$out/TaviloStudio.exe" "$out/TaviloStudio.debug" "$out/TaviloStudio.msi" "$out/SHA256SUMS"
cp "$bin/TaviloStudio.exe" "$bin/TaviloStudio.debug" "$out/"
[ "$sign" -eq 1 ] && sign_file "$out/TaviloStudio.exe"

# The package is made again around the program in OUT_DIR (signed or not), as the build makes
# it: wixl takes files relative to the folder it runs in.
icon="$(realpath --relative-to="$out" "$here/../res/icons/app.ico")"
(cd "$out" && wixl -a x64 -D ProductVersion="$version" -D ProgramFile=TaviloStudio.exe \
    -D IconFile="$icon" -o TaviloStudio.msi "$here/TaviloStudio.wxs")
bash "$here/mend-package.sh" "$out/TaviloStudio.msi" "$file_version" "$language"
# The signature also covers the package's stream metadata (MsiDigitalSignatureEx).
[ "$sign" -eq 1 ] && sign_file "$out/TaviloStudio.msi" -add-msi-dse

(cd "$out" && sha256sum TaviloStudio.exe TaviloStudio.debug TaviloStudio.msi >SHA256SUMS)
state=unsigned
[ "$sign" -eq 1 ] && state=signed
say "made in $out ($state):"
(cd "$out" && ls -l TaviloStudio.exe TaviloStudio.debug TaviloStudio.msi SHA256SUMS) >&2

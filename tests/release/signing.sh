#!/usr/bin/env bash
# The release with and without a configured certificate. A throw-away certificate authority
# and code-signing certificate are made here (nothing secret is kept): the program, the
# control client and the package made by installer/release.sh must verify against that
# authority, fail to once a byte changes, and each signed program must be the build's own
# with a signature attached.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/build/bin"
work="$root/build/release-test"
rm -rf "$work"
mkdir -p "$work/keys"
trap 'rm -rf "$work/keys"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
verifies() { osslsigncode verify -CAfile "$work/keys/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }

# ---- without a certificate: unsigned, said once, nothing fails ------------------------------
log="$work/unsigned.log"
env -u TAVILO_SIGN_PFX -u TAVILO_SIGN_PASSWORD_FILE \
    bash "$root/installer/release.sh" "$bin" "$work/unsigned" 2>"$log" || fail "unsigned release failed"
[ "$(grep -c 'not signed' "$log")" -eq 1 ] || fail "the unsigned release does not say so exactly once"
(cd "$work/unsigned" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the unsigned release"
for name in TaviloStudio tavctl; do
    cmp -s "$bin/$name.exe" "$work/unsigned/$name.exe" || fail "unsigned $name.exe differs from the build's"
    cmp -s "$bin/$name.pdb" "$work/unsigned/$name.pdb" || fail "the release's $name.pdb differs from the build's"
    ! verifies "$work/unsigned/$name.exe" || fail "an unsigned $name.exe verified"
done
[ "$(cut -c67- "$work/unsigned/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')" = "TaviloStudio.exe TaviloStudio.msi TaviloStudio.pdb tavctl.exe tavctl.pdb " ] ||
    fail "SHA256SUMS does not cover exactly the two programs, their PDBs and the package: $(cat "$work/unsigned/SHA256SUMS")"

# ---- a throw-away authority and code-signing certificate ------------------------------------
keys="$work/keys"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
    -subj "/CN=Tavilo throw-away test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$keys/sign.key" -out "$keys/sign.csr" \
    -subj "/CN=Pirwen test code signing/O=Pirwen" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/ext.cnf"
openssl x509 -req -in "$keys/sign.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
    -out "$keys/sign.pem" -days 2 -extfile "$keys/ext.cnf" 2>/dev/null
password="$(head -c 24 /dev/urandom | base64)"
printf '%s' "$password" >"$keys/password"
openssl pkcs12 -export -out "$keys/sign.pfx" -inkey "$keys/sign.key" -in "$keys/sign.pem" \
    -certfile "$keys/ca.pem" -passout "file:$keys/password"

# ---- signed ---------------------------------------------------------------------------------
log="$work/signed.log"
signed="$work/signed"
TAVILO_SIGN_PFX="$keys/sign.pfx" TAVILO_SIGN_PASSWORD_FILE="$keys/password" \
    bash -x "$root/installer/release.sh" "$bin" "$signed" 2>"$log" || fail "signed release failed"
grep -qF "$password" "$log" && fail "the password shows in the release's own trace"
grep -q 'not signed' "$log" && fail "the signed release says it is not signed"
(cd "$signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the signed release"
for name in TaviloStudio tavctl; do
    verifies "$signed/$name.exe" || fail "the signed $name.exe does not verify: $(cat "$work/verify.log")"
    grep -qi 'digest algorithm *: *sha256' "$work/verify.log" || fail "$name.exe's digest is not SHA-256"
done
verifies "$signed/TaviloStudio.msi" || fail "the signed package does not verify: $(cat "$work/verify.log")"
grep -qi 'digest algorithm *: *sha256' "$work/verify.log" || fail "the package's digest is not SHA-256"

# The package carries the signed programs, whose signatures its own covers.
mkdir -p "$work/extracted"
(cd "$work/extracted" && msiextract "$signed/TaviloStudio.msi" >/dev/null)
[ "$(find "$work/extracted" -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')" = "TaviloStudio.exe tavctl.exe " ] ||
    fail "the package holds other than the two programs: $(find "$work/extracted" -type f -printf '%f ')"
for name in TaviloStudio tavctl; do
    inside="$(find "$work/extracted" -name "$name.exe" | head -n 1)"
    [ -n "$inside" ] && cmp -s "$inside" "$signed/$name.exe" || fail "the package does not carry the signed $name.exe"
    # Signed, each still asks for the release's PDB (name, GUID and age).
    program_key="$(bash "$root/installer/symbol-key.sh" "$signed/$name.exe")" || fail "the signed $name.exe names no PDB"
    [ "$(bash "$root/installer/symbol-key.sh" "$signed/$name.pdb")" = "$program_key" ] ||
        fail "the signed $name.exe does not ask for the release's $name.pdb"
    # The signed program is the build's program and a signature: attached to the unsigned
    # program, the signature gives the signed file byte for byte.
    osslsigncode extract-signature -in "$signed/$name.exe" -out "$work/program.sig" >/dev/null
    osslsigncode attach-signature -sigin "$work/program.sig" -CAfile "$keys/ca.pem" \
        -in "$bin/$name.exe" -out "$work/reattached.exe" >/dev/null
    cmp -s "$work/reattached.exe" "$signed/$name.exe" || fail "the signed $name.exe is not the built one"
    rm -f "$work/program.sig" "$work/reattached.exe"
done

# One byte changed anywhere in what is signed breaks the signature. The program: a byte of
# its code. The package: a byte of its embedded cabinet (the program inside).
flip() { # FILE OFFSET
    local byte
    byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "$(printf '\\%03o' $((byte ^ 0xff)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp "$signed/TaviloStudio.exe" "$work/changed.exe"
text=$(x86_64-w64-mingw32-objdump -h "$work/changed.exe" | awk '$2 == ".text" { print $6 }')
[ -n "$text" ] || fail "no .text section"
flip "$work/changed.exe" $((0x$text + 4096))
! verifies "$work/changed.exe" || fail "a changed program still verifies"
cp "$signed/TaviloStudio.msi" "$work/changed.msi"
cab=$(grep -obUaP 'MSCF\x00\x00\x00\x00' "$work/changed.msi" | head -n 1 | cut -d: -f1)
[ -n "$cab" ] || fail "no cabinet in the package"
flip "$work/changed.msi" $((cab + 200))
! verifies "$work/changed.msi" || fail "a changed package still verifies"

# A configured certificate that cannot be used fails the release instead of going unsigned,
# and a release that fails leaves no part of itself: an earlier release in the folder stays
# byte for byte, a folder that had none gets none, and no staging folder is left beside it.
# The cases: the password file missing (the script's own check), a wrong password (the
# program's signature itself fails), and the package's signature failing after the program's
# succeeded (an osslsigncode in front of the real one that refuses to sign a package).
printf 'not the password' >"$keys/wrong"
mkdir -p "$work/fake-bin"
cat >"$work/fake-bin/osslsigncode" <<FAKE
#!/usr/bin/env bash
case " \$* " in *" sign "*-add-msi-dse*) echo "refusing the package" >&2; exit 1 ;; esac
exec "$(command -v osslsigncode)" "\$@"
FAKE
chmod +x "$work/fake-bin/osslsigncode"
snapshot() { (cd "$1" && find . -type f -printf '%p %s\n' | sort && sha256sum -- * | sort); }
before="$(snapshot "$signed")"
failing_cases=(
    "missing password file|$keys/missing||TAVILO_SIGN_PASSWORD_FILE must name"
    "wrong password|$keys/wrong||signing TaviloStudio.exe failed"
    "package signature fails|$keys/password|$work/fake-bin:|signing TaviloStudio.msi failed"
)
for row in "${failing_cases[@]}"; do
    IFS='|' read -r name password_file path_front expected <<<"$row"
    for target in "$signed" "$work/fresh"; do
        log="$work/failing.log"
        if PATH="$path_front$PATH" TAVILO_SIGN_PFX="$keys/sign.pfx" TAVILO_SIGN_PASSWORD_FILE="$password_file" \
            bash "$root/installer/release.sh" "$bin" "$target" 2>"$log"; then
            fail "$name: the release succeeded"
        fi
        grep -qF "$expected" "$log" || fail "$name: not refused for its own reason: $(cat "$log")"
    done
    [ "$(snapshot "$signed")" = "$before" ] || fail "$name: the earlier release changed"
    [ ! -e "$work/fresh" ] || fail "$name: a failed release left $work/fresh"
    ! ls -d "$work"/.*staging* >/dev/null 2>&1 || fail "$name: a staging folder was left"
done

# A release folder holding anything else is refused before any work, and kept as it is.
mkdir -p "$work/foreign"
echo mine >"$work/foreign/notes.txt"
env -u TAVILO_SIGN_PFX bash "$root/installer/release.sh" "$bin" "$work/foreign" 2>/dev/null &&
    fail "a release into a folder with other files was not refused"
[ "$(ls -A "$work/foreign")" = notes.txt ] || fail "the refused folder changed"

# A PDB of another build beside the program (here the next version's, built from the same
# source) is refused: a debugger would refuse it too.
mkdir -p "$work/stale-bin"
cp "$bin/TaviloStudio.exe" "$bin/TaviloStudio.msi" "$bin/tavctl.exe" "$bin/tavctl.pdb" "$work/stale-bin/"
cp "$bin/test-packages/next/TaviloStudio.pdb" "$work/stale-bin/"
env -u TAVILO_SIGN_PFX bash "$root/installer/release.sh" "$work/stale-bin" "$work/stale" 2>"$work/stale.log" &&
    fail "a release with another build's PDB was made"
grep -q 'is not the symbols of this TaviloStudio.exe' "$work/stale.log" ||
    fail "the other build's PDB not refused for its own reason: $(cat "$work/stale.log")"
[ ! -e "$work/stale" ] || fail "the refused release left $work/stale"

# An earlier release, which held DWARF symbols (TaviloStudio.debug), is replaced, not refused.
mkdir -p "$work/earlier"
for file in TaviloStudio.exe TaviloStudio.debug TaviloStudio.msi SHA256SUMS; do echo old >"$work/earlier/$file"; done
env -u TAVILO_SIGN_PFX bash "$root/installer/release.sh" "$bin" "$work/earlier" 2>/dev/null ||
    fail "a release over an earlier one with TaviloStudio.debug failed"
[ ! -e "$work/earlier/TaviloStudio.debug" ] && [ -f "$work/earlier/TaviloStudio.pdb" ] ||
    fail "the earlier release's TaviloStudio.debug stayed, or no PDB came"

# A complete release replaces an earlier one whole.
env -u TAVILO_SIGN_PFX bash "$root/installer/release.sh" "$bin" "$signed" 2>/dev/null ||
    fail "an unsigned release over the signed one failed"
verifies "$signed/TaviloStudio.exe" && fail "the earlier signed program is still in the release"
(cd "$signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the replacing release"

[ "$failures" -eq 0 ] && echo "signing: all checks passed"
exit $((failures > 0))

#!/usr/bin/env bash
# Signs the kit with a throwaway CA's code-signing certificate, verifies the signatures against
# that CA, runs the signed programs under Wine, and checks that each way signing can go wrong
# gives a clear message and leaves the unsigned kit as it was.
#
#   tests/kit/signing_test.sh BUILD_DIR     (a built test tree, build/test-x64)
set -u
cd "$(dirname "$0")/../.."
build=$(cd "${1:?build directory}" && pwd)
. "$build/shipped-files.sh"
work="$build/signing-test"
rm -rf "$work"
mkdir -p "$work/pki"
pki="$work/pki"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# --- A CA and four certificates: sound, expired, not yet valid, and one for web servers only.
secret='kit-secret-Pa55 word'
printf '%s\n' "$secret" > "$pki/password"
cat > "$pki/ca.cnf" <<EOF
[ca]
default_ca = test_ca
[test_ca]
dir = $pki
database = $pki/index.txt
new_certs_dir = $pki
serial = $pki/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[code_signing]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
[web_server]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
[ca_itself]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
EOF
: > "$pki/index.txt"
echo 1000 > "$pki/serial"
quiet() { "$@" > "$pki/openssl.log" 2>&1 || { cat "$pki/openssl.log"; echo "setting up the test PKI failed: $*"; exit 1; }; }
quiet openssl req -x509 -new -newkey rsa:2048 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" \
    -days 30 -subj "/CN=Kit Test Root CA" -config "$pki/ca.cnf" -extensions ca_itself
# make NAME EXTENSIONS START END: a certificate of the CA, packed with its key into NAME.p12.
make() {
    local name=$1 extensions=$2 start=$3 end=$4
    quiet openssl req -new -newkey rsa:2048 -nodes -keyout "$pki/$name.key" -out "$pki/$name.csr" \
        -subj "/CN=Kit Test $name"
    quiet openssl ca -batch -config "$pki/ca.cnf" -cert "$pki/ca.pem" -keyfile "$pki/ca.key" \
        -extensions "$extensions" -startdate "$start" -enddate "$end" \
        -in "$pki/$name.csr" -out "$pki/$name.pem"
    quiet openssl pkcs12 -export -inkey "$pki/$name.key" -in "$pki/$name.pem" -certfile "$pki/ca.pem" \
        -passout "file:$pki/password" -out "$pki/$name.p12"
}
now=$(date -u +%s)
stamp() { date -u -d "@$1" +%Y%m%d%H%M%SZ; }
make signer code_signing "$(stamp $((now - 86400)))" "$(stamp $((now + 86400 * 20)))"
make outdated code_signing "$(stamp $((now - 86400 * 20)))" "$(stamp $((now - 86400)))"
make early code_signing "$(stamp $((now + 86400)))" "$(stamp $((now + 86400 * 20)))"
make webserver web_server "$(stamp $((now - 86400)))" "$(stamp $((now + 86400 * 20)))"

# --- The kit as laid out from this tree, and a second one whose tarnix is the x86_64 build,
# the only one this machine can run.
unsigned="$work/unsigned"
cmake --install "$KIT_SHIP_X64_DIR" --prefix "$unsigned" > /dev/null || fail "cmake --install"
runnable="$work/runnable"
cp -R "$unsigned" "$runnable"
cp "$KIT_TARNIX64_EXE" "$runnable/tarnix.exe"
snapshot() { (cd "$1" && find . -type f -printf '%P %s %T@ %m\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
before=$(snapshot "$unsigned")

# sign NAME [VAR=VALUE ...]: signs the unsigned kit into $work/NAME with the environment given.
# Its output goes to $work/NAME.out, its exit status to $status.
sign() {
    local name=$1
    shift
    env -u KIT_SIGN_PKCS12 -u KIT_SIGN_PASSWORD -u KIT_SIGN_PASSWORD_FILE -u KIT_SIGN_TIMESTAMP_URL \
        "$@" scripts/tools/sign-kit.sh "$unsigned" "$work/$name" > "$work/$name.out" 2>&1
    status=$?
}

# --- Each way it can go wrong: exit status 1, the message, no signed kit, the unsigned kit as it was.
refused() {
    local name=$1 message=$2 target_before
    shift 2
    target_before=$(ls -A "$work/$name" 2>/dev/null)
    sign "$name" "$@"
    [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
    grep -qF -- "$message" "$work/$name.out" || fail "$name: no \"$message\" in: $(cat "$work/$name.out")"
    [ "$(ls -A "$work/$name" 2>/dev/null)" = "$target_before" ] && [ ! -e "$work/$name.partial" ] ||
        fail "$name: a signed kit was left behind"
    [ "$(snapshot "$unsigned")" = "$before" ] || fail "$name: the unsigned kit changed"
}
refused wrong_password "the password is wrong or the file is not a PKCS#12 certificate" \
    KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD="not the password"
refused expired_certificate "the certificate of CN = Kit Test outdated expired on" \
    KIT_SIGN_PKCS12="$pki/outdated.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"
refused certificate_not_yet_valid "the certificate of CN = Kit Test early is not valid before" \
    KIT_SIGN_PKCS12="$pki/early.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"
refused certificate_without_code_signing "is not for code signing (its extended key usage lacks Code Signing)" \
    KIT_SIGN_PKCS12="$pki/webserver.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"
refused missing_certificate_file "the certificate file $pki/nothing.p12 is missing or unreadable" \
    KIT_SIGN_PKCS12="$pki/nothing.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"
refused missing_password_file "the password file $pki/nothing is missing or unreadable" \
    KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD_FILE="$pki/nothing"
refused no_password "neither KIT_SIGN_PASSWORD_FILE nor KIT_SIGN_PASSWORD" \
    KIT_SIGN_PKCS12="$pki/signer.p12"
refused no_certificate "KIT_SIGN_PKCS12 does not name the certificate file" \
    KIT_SIGN_PASSWORD_FILE="$pki/password"
# Nothing listens on port 9: the time-stamp service cannot be reached.
refused unreachable_time_stamp_service "could not sign ombrix64.exe with the time stamp of http://127.0.0.1:9/" \
    KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD_FILE="$pki/password" KIT_SIGN_TIMESTAMP_URL="http://127.0.0.1:9/"
mkdir "$work/existing_target"
touch "$work/existing_target/a file of an earlier kit"
refused existing_target "$work/existing_target exists already; signing never writes over a kit" \
    KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"

# --- Signing: with the password from a file and from the environment.
sign signed KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD_FILE="$pki/password"
[ "$status" -eq 0 ] || fail "signing failed: $(cat "$work/signed.out")"
sign signed_by_environment KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD="$secret"
[ "$status" -eq 0 ] || fail "signing with the password in the environment failed: $(cat "$work/signed_by_environment.out")"
[ "$(snapshot "$unsigned")" = "$before" ] || fail "signing changed the unsigned kit"
for program in ombrix64.exe tarnix.exe; do
    osslsigncode verify -CAfile "$pki/ca.pem" -in "$work/signed/$program" > "$work/verify-$program.out" 2>&1 ||
        fail "$program does not verify against the test CA: $(cat "$work/verify-$program.out")"
    grep -q 'Signature verification: ok' "$work/verify-$program.out" || fail "$program: no verified signature"
    # A signature that verifies against any CA would prove nothing.
    osslsigncode verify -CAfile "$pki/signer.pem" -in "$work/signed/$program" > /dev/null 2>&1 &&
        fail "$program verifies against a certificate that is no CA"
    cmake -DFILE="$work/signed/$program" -DPROFILE="cmake/checks/program_profiles/${program%.exe}.txt" \
        -DOBJDUMP=x86_64-w64-mingw32-objdump -P cmake/checks/check_program.cmake > /dev/null 2>&1 ||
        fail "the signed $program no longer passes the program-file check"
    cmp -s "$unsigned/$program" "$work/signed/$program" && fail "$program was not changed by signing"
done
# Everything but the programs is copied as it is.
(cd "$unsigned" && find . -type f ! -name '*.exe' -print0 | xargs -0 sha256sum) > "$work/others.sha256"
(cd "$work/signed" && sha256sum --quiet -c "$work/others.sha256") || fail "signing changed the package files"
[ ! -e "$work/signed.partial" ] || fail "the partial kit was left behind"

# --- The signed programs still run: ombrix64 -c, and tarnix's x86_64 build signed the same way.
rig="$build/rig"
env KIT_SIGN_PKCS12="$pki/signer.p12" KIT_SIGN_PASSWORD_FILE="$pki/password" \
    scripts/tools/sign-kit.sh "$runnable" "$work/runnable-signed" > "$work/runnable.out" 2>&1 ||
    fail "signing the runnable kit failed: $(cat "$work/runnable.out")"
windows="$rig/prefix/drive_c/windows"
setup_log="$windows/KIVDriverInstall.LOG"
lines_before=$(cat "$setup_log" 2>/dev/null | wc -l)
scripts/tools/wine-run.sh "$rig" "$work/runnable-signed/ombrix64.exe" -c
code=$?
[ "$code" -eq 0 ] || fail "the signed ombrix64.exe -c exited with $code"
tail -n +"$((lines_before + 1))" "$setup_log" 2>/dev/null | grep -q '] The Install version is ' ||
    fail "the signed ombrix64.exe -c logged no install version"
switch_log="$windows/KivEject.txt"
rm -f "$switch_log"
scripts/tools/wine-run.sh "$rig" "$work/runnable-signed/tarnix.exe"
code=$?
[ "$code" -eq 0 ] || fail "the signed tarnix.exe exited with $code"
head -n 1 "$switch_log" 2>/dev/null | grep -q ':entery the pravik.exe' || fail "the signed tarnix.exe wrote no switch log"

# --- The password shows nowhere: not in any output, not in the signed kit.
grep -rlF -- "$secret" "$work"/*.out "$work/signed" && fail "the password appears in the output or the kit"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "signing: refusals, signatures, verification and signed runs as expected"

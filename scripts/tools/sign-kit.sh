#!/usr/bin/env bash
# Signs the kit's two programs with the maker's Authenticode certificate (osslsigncode).
#
#   scripts/tools/sign-kit.sh UNSIGNED_KIT SIGNED_KIT
#
# Copies the laid-out kit UNSIGNED_KIT to SIGNED_KIT, which must not exist yet, with
# ombrix64.exe and tarnix.exe signed. UNSIGNED_KIT is only read. On any failure SIGNED_KIT is
# not made, and the message says what is wrong.
#
# The certificate and its password come from the environment, never from the command line:
#   KIT_SIGN_PKCS12          the certificate with its private key, a PKCS#12 file (.p12, .pfx)
#   KIT_SIGN_PASSWORD_FILE   a file that holds its password (first line), or
#   KIT_SIGN_PASSWORD        the password itself
#   KIT_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp service, so that the signatures
#                            stay valid after the certificate expires
# The password reaches openssl and osslsigncode through a file readable only by this user,
# and is never printed.
set -eu

unsigned=${1:?unsigned kit folder}
signed=${2:?signed kit folder}
programs=(ombrix64.exe tarnix.exe)

fail() { echo "sign-kit: $*" >&2; exit 1; }

for program in "${programs[@]}"; do
    [ -f "$unsigned/$program" ] || fail "$unsigned/$program is missing"
done
[ -e "$signed" ] && fail "$signed exists already; signing never writes over a kit"
certificate=${KIT_SIGN_PKCS12:-}
[ -n "$certificate" ] || fail "KIT_SIGN_PKCS12 does not name the certificate file"
[ -f "$certificate" ] && [ -r "$certificate" ] || fail "the certificate file $certificate is missing or unreadable"

# mktemp makes the folder readable by this user alone.
secrets=$(mktemp -d)
staging="$signed.partial"
trap 'rm -rf "$secrets" "$staging"' EXIT
password="$secrets/password"
(umask 077 && : > "$password")
if [ -n "${KIT_SIGN_PASSWORD_FILE:-}" ]; then
    [ -f "$KIT_SIGN_PASSWORD_FILE" ] && [ -r "$KIT_SIGN_PASSWORD_FILE" ] ||
        fail "the password file $KIT_SIGN_PASSWORD_FILE is missing or unreadable"
    head -n 1 "$KIT_SIGN_PASSWORD_FILE" | tr -d '\r\n' > "$password"
elif [ -n "${KIT_SIGN_PASSWORD+set}" ]; then
    printf '%s' "$KIT_SIGN_PASSWORD" > "$password"
else
    fail "neither KIT_SIGN_PASSWORD_FILE nor KIT_SIGN_PASSWORD gives the certificate's password"
fi

# The certificate must open with the password, be valid now and be meant for code signing:
# osslsigncode would sign with any certificate, and Windows would then refuse the signature.
leaf="$secrets/certificate.pem"
if ! openssl pkcs12 -in "$certificate" -passin "file:$password" -nokeys -clcerts -out "$leaf" 2>/dev/null &&
   ! openssl pkcs12 -legacy -in "$certificate" -passin "file:$password" -nokeys -clcerts -out "$leaf" 2>/dev/null; then
    fail "cannot open $certificate: the password is wrong or the file is not a PKCS#12 certificate"
fi
grep -q 'BEGIN CERTIFICATE' "$leaf" || fail "$certificate holds no certificate"
subject=$(openssl x509 -in "$leaf" -noout -subject -nameopt oneline | sed 's/^subject= *//')
not_before=$(openssl x509 -in "$leaf" -noout -startdate | cut -d= -f2)
not_after=$(openssl x509 -in "$leaf" -noout -enddate | cut -d= -f2)
[ "$(date -d "$not_before" +%s)" -le "$(date +%s)" ] || fail "the certificate of $subject is not valid before $not_before"
openssl x509 -in "$leaf" -noout -checkend 0 >/dev/null ||
    fail "the certificate of $subject expired on $not_after"
openssl x509 -in "$leaf" -noout -ext extendedKeyUsage 2>/dev/null | grep -q 'Code Signing' ||
    fail "the certificate of $subject is not for code signing (its extended key usage lacks Code Signing)"

timestamp=()
if [ -n "${KIT_SIGN_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$KIT_SIGN_TIMESTAMP_URL")
fi

rm -rf "$staging"
cp -R "$unsigned" "$staging"
for program in "${programs[@]}"; do
    rm -f "$staging/$program"
    if ! osslsigncode sign -pkcs12 "$certificate" -readpass "$password" -h sha256 \
            -n "RudKit ${program%.exe}" "${timestamp[@]}" \
            -in "$unsigned/$program" -out "$staging/$program" > "$secrets/log" 2>&1; then
        sed 's/^/  /' "$secrets/log" >&2
        if [ ${#timestamp[@]} -ne 0 ]; then
            fail "could not sign $program with the time stamp of $KIT_SIGN_TIMESTAMP_URL"
        fi
        fail "could not sign $program"
    fi
done
mv "$staging" "$signed"
echo "Signed ${programs[*]} in $signed for $subject (valid until $not_after)"

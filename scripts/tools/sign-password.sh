# Sourced by release.sh and sign-kit.sh, which both need the signing certificate's password.
#
#   read_sign_password FAIL    reads it once into the shell variable `password`, from the first
#                              of: descriptor KIT_SIGN_PASSWORD_FD, the first line of the file
#                              KIT_SIGN_PASSWORD_FILE, KIT_SIGN_PASSWORD; then drops
#                              KIT_SIGN_PASSWORD and KIT_SIGN_PASSWORD_FD from the environment.
#                              Calls FAIL with a message when none of them gives it.
#
# The password stays in this shell's memory: commands get it through a pipe on a descriptor,
# never on a command line, in the environment or in a file.
read_sign_password() {
    local fail=$1
    password=""
    if [ -n "${KIT_SIGN_PASSWORD_FD:-}" ]; then
        case "$KIT_SIGN_PASSWORD_FD" in *[!0-9]*) "$fail" "KIT_SIGN_PASSWORD_FD must be a descriptor number" ;; esac
        IFS= read -r password <&"$KIT_SIGN_PASSWORD_FD" || [ -n "${password:-}" ] ||
            "$fail" "no password could be read from descriptor $KIT_SIGN_PASSWORD_FD"
    elif [ -n "${KIT_SIGN_PASSWORD_FILE:-}" ]; then
        [ -f "$KIT_SIGN_PASSWORD_FILE" ] && [ -r "$KIT_SIGN_PASSWORD_FILE" ] ||
            "$fail" "the password file $KIT_SIGN_PASSWORD_FILE is missing or unreadable"
        IFS= read -r password < "$KIT_SIGN_PASSWORD_FILE" || true
        password=${password%$'\r'}
    elif [ -n "${KIT_SIGN_PASSWORD+set}" ]; then
        password=$KIT_SIGN_PASSWORD
    else
        "$fail" "neither KIT_SIGN_PASSWORD_FILE nor KIT_SIGN_PASSWORD gives the certificate's password"
    fi
    unset KIT_SIGN_PASSWORD KIT_SIGN_PASSWORD_FD
}

#!/usr/bin/env bash
# Signs a release folder for the update server: FOLDER/version.txt and FOLDER/ZV_Start.exe
# get their Ed25519 signatures beside them, as version.txt.sig and ZV_Start.exe.sig (the 64
# raw bytes of the signature of the file's exact bytes). The program runs an update only
# when its signatures are by a key it was built with.
#
#   service/sign_release.sh KEY_FILE FOLDER
#
# KEY_FILE is the private Ed25519 key in PEM (keys/development-update-key.pem for the
# reference service and the tests). Each signature is checked against the key's public
# half before it is put in place.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 KEY_FILE FOLDER" >&2
  exit 2
fi
key="$1"
folder="$2"
fail() {
  echo "sign_release.sh: $*" >&2
  exit 1
}
[ -r "$key" ] || fail "cannot read the key file $key"
description="$(openssl pkey -in "$key" -noout -text 2>/dev/null)" || description=""
[[ "$description" == "ED25519 Private-Key"* ]] || fail "$key is not an Ed25519 private key in PEM"
for name in version.txt ZV_Start.exe; do
  [ -f "$folder/$name" ] || fail "$folder/$name is missing"
  [ -s "$folder/$name" ] || fail "$folder/$name is empty: it is no release"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
openssl pkey -in "$key" -pubout -out "$work/public.pem"
for name in version.txt ZV_Start.exe; do
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$folder/$name" -out "$work/$name.sig"
  [ "$(stat -c %s "$work/$name.sig")" = 64 ] || fail "the signature of $name is not 64 bytes"
  openssl pkeyutl -verify -rawin -pubin -inkey "$work/public.pem" -in "$folder/$name" \
    -sigfile "$work/$name.sig" >/dev/null || fail "the signature of $name does not verify"
  mv -f "$work/$name.sig" "$folder/$name.sig"
done
echo "Signed $folder/version.txt and $folder/ZV_Start.exe"

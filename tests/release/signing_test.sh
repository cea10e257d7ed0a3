#!/usr/bin/env bash
# make dist with a throwaway self-signed code-signing certificate, both ways it
# takes one: a PEM certificate and key, and a PKCS#12 file; the key has a
# password in a file. Then: the package's programs and DLLs are the ones
# below, and osslsigncode verifies each of them against that certificate; removing the signature gives back the unsigned bytes; the same
# epoch signs to the same bytes; the password shows up on no command line, in
# no output and in no packed file; a run that fails leaves no package; the
# packed CLI's --version agrees with BUILDINFO; and the Wine suite passes on
# the signed DLL.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
build=$1 suite=$2 version=$3
epoch=1700000000
# Every PE file that the package holds, in byte order: make dist signs them all.
programs=(bin/Tarnwick.dll bin/TarnwickInno.dll bin/TarnwickMsi.dll bin/tarnwick-cli.exe
          plugins/x86-ansi/TarnwickNsis.dll plugins/x86-unicode/TarnwickNsis.dll)

# The signer's files, readable by this user alone.
(umask 077
 head -c 24 /dev/urandom | base64 | tr -d '/+=' > "$work/password"
 # openssl reads a second line for -passout when both name one file.
 cp "$work/password" "$work/password-out"
 openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Tarnwick test signer" \
   -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
   -keyout "$work/key.pem" -out "$work/cert.pem" -passout "file:$work/password" 2>/dev/null &&
 openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -passin "file:$work/password" \
   -passout "file:$work/password-out" -out "$work/signer.p12") || { echo "FAIL: openssl"; exit 1; }
password=$(cat "$work/password")

# Every osslsigncode command line is recorded on its way to the real program.
mkdir "$work/shim"
real=$(command -v osslsigncode)
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\nexec "%s" "$@"\n' "$work/command-lines" "$real" \
  > "$work/shim/osslsigncode"
chmod +x "$work/shim/osslsigncode"

pack() { # pack OUTDIR VAR=VALUE...: make dist into OUTDIR with the given signing inputs
  local out=$1; shift
  env "$@" PATH="$work/shim:$PATH" "$repo/scripts/make-dist.sh" "$version" "$out" "$build" "$epoch" \
    >>"$work/output" 2>&1 || fail "make dist $*"
  rm -rf "$out/unpacked"
  unzip -q "$out/tarnwick-$version.zip" -d "$out/unpacked"
}
pack "$work/pem" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" SIGN_PASSWORD_FILE="$work/password"
pack "$work/pem-again" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" SIGN_PASSWORD_FILE="$work/password"
pack "$work/p12" SIGN_PKCS12="$work/signer.p12" SIGN_PASSWORD_FILE="$work/password"
pack "$work/unsigned"

# A make dist that fails leaves no package behind, not even the last good one.
printf 'not the password\n' > "$work/wrong-password"
while IFS='|' read -r message inputs; do
  mkdir -p "$work/failing"
  cp "$work/unsigned/tarnwick-$version.zip" "$work/failing/"
  read -r -a inputs <<<"$inputs"
  env "${inputs[@]}" "$repo/scripts/make-dist.sh" "$version" "$work/failing" "$build" "$epoch" \
    >"$work/failing.log" 2>&1
  status=$?
  left=$(ls -A "$work/failing")
  if [ "$status" != 1 ] || ! grep -qF "make-dist: $message" "$work/failing.log" || [ -n "$left" ]; then
    fail "make dist ${inputs[*]}: status $status (want 1), left [$left], said:"
    sed 's/^/    /' "$work/failing.log"
  fi
done <<EOF
signing bin/Tarnwick.dll failed:|SIGN_PKCS12=$work/signer.p12 SIGN_PASSWORD_FILE=$work/no-such-file
signing bin/Tarnwick.dll failed:|SIGN_PKCS12=$work/signer.p12 SIGN_PASSWORD_FILE=$work/wrong-password
signing needs SIGN_CERT and SIGN_KEY together, or SIGN_PKCS12|SIGN_CERT=$work/cert.pem
EOF

got=$(cd "$work/unsigned/unpacked/tarnwick-$version" &&
      find . -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$got" = "${programs[*]} " ] || fail "the package's programs and DLLs are [$got], want [${programs[*]} ]"
for way in pem p12; do
  dir="$work/$way/unpacked/tarnwick-$version"
  for file in "${programs[@]}"; do
    osslsigncode verify -CAfile "$work/cert.pem" -in "$dir/$file" > "$work/verify" 2>&1 ||
      { fail "$way: $file does not verify"; sed 's/^/    /' "$work/verify"; }
    grep -q 'Message digest algorithm *: SHA256' "$work/verify" || fail "$way: $file is not signed with SHA-256"
    osslsigncode remove-signature -in "$dir/$file" -out "$work/stripped" >/dev/null 2>&1
    cmp -s "$work/stripped" "$work/unsigned/unpacked/tarnwick-$version/$file" ||
      fail "$way: $file without its signature is not the unsigned file"
    rm -f "$work/stripped"
  done
  (cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "$way: the checksums are not those of the signed files"
  if grep -rqF -e "$password" -e "PRIVATE KEY" "$dir"; then fail "$way: a secret is in the package"; fi
done
cmp -s "$work/pem/tarnwick-$version.zip" "$work/pem-again/tarnwick-$version.zip" ||
  fail "signing twice with one epoch gives different packages"
for file in "${programs[@]}"; do
  osslsigncode verify -in "$work/unsigned/unpacked/tarnwick-$version/$file" >/dev/null 2>&1 &&
    fail "without SIGN_* $file is signed"
done
grep -qF "$password" "$work/output" && fail "the password is in the output"
grep -qF "$password" "$work/command-lines" && fail "the password is on a command line"
# Three signed packs, each file once.
signs=$((3 * ${#programs[@]}))
[ "$(grep -c '^sign ' "$work/command-lines")" = "$signs" ] || fail "osslsigncode did not sign $signs times"

# Signed or not, the packed CLI runs and names the version and commit of BUILDINFO.
for way in unsigned pem; do
  dir="$work/$way/unpacked/tarnwick-$version"
  want="tarnwick-cli $(sed -n 's/^version: //p' "$dir/BUILDINFO") (commit $(sed -n 's/^commit: //p' "$dir/BUILDINFO"))"
  got=$(wine "$dir/bin/tarnwick-cli.exe" --version 2>&1 | tr -d '\r')
  [ "$got" = "$want" ] || fail "$way: tarnwick-cli --version says [$got], want [$want]"
done

"$repo/tests/wine/run-beside.sh" "$work/pem/unpacked/tarnwick-$version/bin/Tarnwick.dll" "$suite" \
  || fail "the Wine suite on the signed module"
finish "signed, verified, unsigned again, tested under Wine; failed runs left no package"

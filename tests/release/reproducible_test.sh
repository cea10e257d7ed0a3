#!/usr/bin/env bash
# Two clean clones of the last commit, in different folders, built at
# different times under different time zones, umasks and locales (C, and an
# en_US.UTF-8 made inside the test, which collates otherwise), one with
# SOURCE_DATE_EPOCH set and one without, give byte-identical release files;
# a third, built by a plain `make`, installs the package's tree; the PE time
# stamp is the commit's time, not the clock's; and BUILDINFO names the commit,
# marks a tree that isn't it, and says so when there is no git at all; an
# empty SOURCE_DATE_EPOCH counts as unset, and one that is no number stops.
# The release's other inputs, as a user gives them to `make dist`: another
# clone, with SOURCE_DATE_EPOCH other than the commit's time and the SIGN_*
# paths relative to its root, signed with a time stamp from a local RFC 3161
# server, both ways it takes a key; and a source export without git, whose
# epoch falls back to 0 and whose zip entries carry 1980-01-01, the earliest
# time a zip holds.
. "$(dirname "$0")/../lib/testlib.sh"
origin=$1 version=$2
tsa_pid=
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null; rm -rf "$work"' EXIT
epoch=$(git -C "$origin" log -1 --format=%ct) || { echo "FAIL: $origin has no git history"; exit 1; }
# The package's programs and DLLs, each signed and stamped. The build puts
# them at the same paths below build/windows, those of bin/ at its top.
programs=(bin/Tarnwick.dll bin/TarnwickInno.dll bin/TarnwickMsi.dll bin/tarnwick-cli.exe
          plugins/x86-ansi/TarnwickNsis.dll plugins/x86-unicode/TarnwickNsis.dll)

# A locale that sorts otherwise than C does (a, b, B), made in a folder of the
# test's own: nothing outside it changes.
mkdir "$work/locale"
localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" >"$work/localedef.log" 2>&1 ||
  { echo "FAIL: localedef:"; sed 's/^/    /' "$work/localedef.log"; exit 1; }
other_locale=(LOCPATH="$work/locale" LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8)
[ "$(printf 'b\nB\na\n' | env "${other_locale[@]}" sort | tr -d '\n')" = abB ] ||
  { echo "FAIL: the locale made here does not collate as en_US.UTF-8"; exit 1; }

build_clone() { # build_clone DIR TZ UMASK ENV...: clone, configure, make the package
  local dir=$1 zone=$2 mask=$3; shift 3
  git clone -q "$origin" "$dir" || return 1
  (cd "$dir" && umask "$mask" && env "$@" TZ="$zone" cmake --preset windows >"$dir.log" 2>&1 &&
     env "$@" TZ="$zone" cmake --build --preset windows --target dist >>"$dir.log" 2>&1) ||
    { sed 's/^/    /' "$dir.log" | tail -20; return 1; }
}
build_clone "$work/one/tarnwick" UTC 022 -u SOURCE_DATE_EPOCH LC_ALL=C LANG=C || fail "the first build"
sleep 2
build_clone "$work/two/somewhere/else" Pacific/Kiritimati 077 SOURCE_DATE_EPOCH="$epoch" "${other_locale[@]}" ||
  fail "the second build"

for file in "${programs[@]/#/build/windows/}" build/windows/BUILDINFO \
            build/windows/lib/libTarnwick.dll.a build/windows/lib/Tarnwick.lib build/dist/*.zip; do
  file=${file/#build\/windows\/bin\//build/windows/}
  one=$(cd "$work/one/tarnwick" && ls $file 2>/dev/null)
  [ -n "$one" ] || { fail "the first build has no $file"; continue; }
  cmp -s "$work/one/tarnwick/$one" "$work/two/somewhere/else/$one" || fail "$one differs between the builds"
done

# A third clone, built by a plain `make`: `cmake --install` writes the tree
# that the package holds.
git clone -q "$origin" "$work/three" &&
  (cd "$work/three" && env -u SOURCE_DATE_EPOCH make && cmake --install build/windows --prefix "$work/installed") >"$work/three.log" 2>&1 ||
  { fail "make, then cmake --install:"; tail -20 "$work/three.log" | sed 's/^/    /'; }
mkdir "$work/unpacked"
unzip -q "$work/one/tarnwick/build/dist/"*.zip -d "$work/unpacked" &&
  diff -r "$work/installed" "$work/unpacked/"* || fail "cmake --install after make writes another tree than the package"

# The PE header's time stamp: four bytes at 8 past the PE signature.
pe_stamp() {
  python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<I", data, pe + 8)[0])' "$1"
}
stamp=$(pe_stamp "$work/one/tarnwick/build/windows/Tarnwick.dll")
[ "$stamp" = "$epoch" ] || fail "the PE time stamp is $stamp, the commit's time $epoch"

# What a package says of its time: every zip entry's time (in UTC, which zip
# times are here), the PE time stamp of each program and DLL, and BUILDINFO.
stamped() { # stamped LABEL ZIP UNPACKED_FOLDER EPOCH COMMIT
  local label=$1 zip=$2 dir=$3 want=$4 want_commit=$5 zip_time times file
  if [ "$want" -lt 315532800 ]; then zip_time=19800101.000000
  else zip_time=$(TZ=UTC date -d "@$want" +%Y%m%d.%H%M%S); fi
  times=$(zipinfo -T "$zip" | awk '/^-/ {print $7}' | sort -u | tr '\n' ' ')
  [ "$times" = "$zip_time " ] || fail "$label: the zip entries carry the times [$times], want $zip_time"
  for file in "${programs[@]}"; do
    stamp=$(pe_stamp "$dir/$file")
    [ "$stamp" = "$want" ] || fail "$label: $file has the PE time stamp $stamp, want $want"
  done
  printf 'version: %s\ncommit: %s\nepoch: %s\n' "$version" "$want_commit" "$want" | cmp -s - "$dir/BUILDINFO" ||
    { fail "$label: BUILDINFO holds"; sed 's/^/    /' "$dir/BUILDINFO"; }
}

# BUILDINFO, as configuring writes it: the commit, marked when the tree is not
# that commit; unknown without git; and the epoch that the build uses.
commit=$(git -C "$origin" rev-parse HEAD)
# Trees: the first clone as built, the second with a tracked file changed, a
# fourth with a new file; an export without git, and one inside another checkout.
git -C "$origin" archive --prefix=exported/ HEAD | tar -x -C "$work" || fail "git archive"
cp -r "$work/exported" "$work/one/tarnwick/build/nested"
printf '\n' >> "$work/two/somewhere/else/README.md"
git clone -q "$origin" "$work/four" && touch "$work/four/notes.txt"
while IFS='|' read -r tree want_commit want_epoch environment; do
  (cd "$work/$tree" && env -u SOURCE_DATE_EPOCH $environment cmake --preset windows) >"$work/configure.log" 2>&1 ||
    { fail "$tree: configure"; continue; }
  printf 'version: %s\ncommit: %s\nepoch: %s\n' "$version" "$want_commit" "$want_epoch" > "$work/want"
  cmp -s "$work/want" "$work/$tree/build/windows/BUILDINFO" ||
    { fail "$tree: BUILDINFO holds"; sed 's/^/    /' "$work/$tree/build/windows/BUILDINFO"; }
done <<EOF
one/tarnwick|$commit|$epoch|
two/somewhere/else|$commit-modified|$epoch|
four|$commit-modified|$epoch|SOURCE_DATE_EPOCH=
exported|unknown|0|
one/tarnwick/build/nested|unknown|1234567890|SOURCE_DATE_EPOCH=1234567890
EOF
# A SOURCE_DATE_EPOCH that is no whole number stops the build when it configures.
for bad in yesterday -5 1.5e9; do
  (cd "$work/four" && SOURCE_DATE_EPOCH=$bad cmake --preset windows) >"$work/configure.log" 2>&1
  status=$?
  if [ "$status" = 0 ] || ! tr -s ' \n' ' ' <"$work/configure.log" |
       grep -qF "SOURCE_DATE_EPOCH is \"$bad\", not a whole number of seconds since 1970"; then
    fail "SOURCE_DATE_EPOCH=$bad: configure exited $status, said:"; sed 's/^/    /' "$work/configure.log"
  fi
done

# A local RFC 3161 time stamp server: `openssl ts -reply` behind an HTTP
# handler on 127.0.0.1 and a free port. The test stops it when it ends, and
# it stops by itself after ten minutes. Its certificate comes from a CA of its
# own, which the verification below names.
tsa=$work/tsa
mkdir "$tsa" "$work/signer"
echo 01 > "$tsa/serial"
printf 'extendedKeyUsage=critical,timeStamping\nkeyUsage=critical,digitalSignature\n' > "$tsa/extensions"
cat > "$tsa/openssl.cnf" <<EOF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $tsa/serial
crypto_device = builtin
signer_cert = $tsa/tsa.pem
certs = $tsa/ca.pem
signer_key = $tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
# The signer's key has a password, in a file; the PKCS#12 file has the same one.
(umask 077
 openssl req -x509 -newkey rsa:2048 -noenc -days 2 -subj "/CN=Tarnwick test TSA root" \
   -keyout "$tsa/ca.key" -out "$tsa/ca.pem" &&
 openssl req -newkey rsa:2048 -noenc -subj "/CN=Tarnwick test TSA" -keyout "$tsa/tsa.key" -out "$tsa/tsa.csr" &&
 openssl x509 -req -in "$tsa/tsa.csr" -CA "$tsa/ca.pem" -CAkey "$tsa/ca.key" -CAcreateserial -days 2 \
   -extfile "$tsa/extensions" -out "$tsa/tsa.pem" &&
 head -c 24 /dev/urandom | base64 | tr -d '/+=' > "$work/signer/password" &&
 cp "$work/signer/password" "$work/signer/password-out" &&
 openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Tarnwick test signer" \
   -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
   -keyout "$work/signer/key.pem" -out "$work/signer/cert.pem" -passout "file:$work/signer/password" &&
 openssl pkcs12 -export -in "$work/signer/cert.pem" -inkey "$work/signer/key.pem" \
   -passin "file:$work/signer/password" -passout "file:$work/signer/password-out" \
   -out "$work/signer/signer.p12") >"$work/openssl.log" 2>&1 ||
  { echo "FAIL: openssl:"; sed 's/^/    /' "$work/openssl.log"; exit 1; }
python3 "$(dirname "$0")/tsa_server.py" "$tsa/openssl.cnf" "$tsa/port" 600 2>"$tsa/log" &
tsa_pid=$!
for _ in $(seq 100); do [ -s "$tsa/port" ] && break; sleep 0.1; done
[ -s "$tsa/port" ] || { echo "FAIL: the time stamp server did not start:"; sed 's/^/    /' "$tsa/log"; exit 1; }
tsa_url=http://127.0.0.1:$(cat "$tsa/port")/

# Another clone, packed by `make dist` as a user runs it, at an epoch other
# than the commit's, with the signing inputs relative to the clone's root:
# first a PEM certificate and key with a time stamp, then a PKCS#12 file.
other=1600000000
git clone -q "$origin" "$work/signed" &&
  (cd "$work/signed" &&
   SOURCE_DATE_EPOCH=$other make dist SIGN_CERT=../signer/cert.pem SIGN_KEY=../signer/key.pem \
     SIGN_PASSWORD_FILE=../signer/password SIGN_TIMESTAMP_URL="$tsa_url" &&
   mv "build/dist/tarnwick-$version.zip" ../signed-pem.zip &&
   SOURCE_DATE_EPOCH=$other make dist SIGN_PKCS12=../signer/signer.p12 SIGN_PASSWORD_FILE=../signer/password &&
   mv "build/dist/tarnwick-$version.zip" ../signed-p12.zip) >"$work/signed.log" 2>&1 ||
  { fail "make dist with SIGN_* relative to the clone:"; tail -20 "$work/signed.log" | sed 's/^/    /'; }
kill "$tsa_pid" 2>/dev/null; wait "$tsa_pid" 2>/dev/null; tsa_pid=
signing_time=$(LC_ALL=C TZ=UTC date -d "@$other" '+%b %e %H:%M:%S %Y GMT')
for way in pem p12; do
  zip=$work/signed-$way.zip
  [ -f "$zip" ] || continue
  mkdir "$work/unpacked-$way"
  unzip -q "$zip" -d "$work/unpacked-$way"
  dir=$work/unpacked-$way/tarnwick-$version
  stamped "make dist, signed ($way)" "$zip" "$dir" "$other" "$commit"
  for file in "${programs[@]}"; do
    osslsigncode verify -CAfile "$work/signer/cert.pem" -TSA-CAfile "$tsa/ca.pem" -in "$dir/$file" \
      >"$work/verify" 2>&1 || { fail "$way: $file does not verify"; sed 's/^/    /' "$work/verify"; continue; }
    # The first signing time is the signature's own: the epoch.
    [ "$(grep -m1 'Signing time:' "$work/verify" | sed 's/^[[:space:]]*Signing time: //')" = "$signing_time" ] ||
      { fail "$way: $file is not signed at $signing_time:"; grep 'time:' "$work/verify" | sed 's/^/    /'; }
    if [ "$way" = pem ]; then
      grep -q '^Timestamp Server Signature verification: ok$' "$work/verify" ||
        { fail "$way: $file carries no time stamp from $tsa_url:"; sed 's/^/    /' "$work/verify"; }
    fi
  done
done
[ "$(grep -c '"POST / HTTP/1.[01]" 200' "$tsa/log")" = ${#programs[@]} ] ||
  { fail "the time stamp server did not answer ${#programs[@]} queries, one for each file signed:"; sed 's/^/    /' "$tsa/log"; }

# The source export, without git and without SOURCE_DATE_EPOCH: make dist
# packs it at epoch 0, and its zip entries at 1980-01-01, the earliest a zip holds.
(cd "$work/exported" && env -u SOURCE_DATE_EPOCH make dist) >"$work/exported.log" 2>&1 ||
  { fail "make dist in a source export:"; tail -20 "$work/exported.log" | sed 's/^/    /'; }
if [ -f "$work/exported/build/dist/tarnwick-$version.zip" ]; then
  mkdir "$work/unpacked-exported"
  unzip -q "$work/exported/build/dist/tarnwick-$version.zip" -d "$work/unpacked-exported"
  stamped "make dist in a source export" "$work/exported/build/dist/tarnwick-$version.zip" \
    "$work/unpacked-exported/tarnwick-$version" 0 unknown
  grep -qF 'zip-release: the epoch 0 is before 1980, the earliest time a zip holds: its entries carry 1980-01-01 00:00:00' \
    "$work/exported.log" || fail "make dist in a source export does not say that the zip times are 1980-01-01"
fi

finish "two builds, the same bytes, stamped $epoch; BUILDINFO names the commit;" \
  "make dist signed with a time stamp at epoch $other, and from a source export at 0"

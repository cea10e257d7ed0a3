#!/usr/bin/env bash
# Runs the lines of the README's "Checking a release", taken from README.md as
# they stand with only their placeholders filled in, twice over, against an
# unsigned and a signed release of the last commit, made from a clean clone.
# A BUILDINFO that names a modified tree stops the rebuild.
. "$(dirname "$0")/../lib/testlib.sh"
src=$1
here=$(cd "$(dirname "$0")/../.." && pwd)

# The section's sh blocks, in order: in the unpacked folder, the rebuild, the
# unsigned comparison, the signed one.
mkdir "$work/blocks"
awk -v out="$work/blocks" '
  /^### Checking a release$/ {on = 1}
  on && /^##? / {exit}
  on && /^```sh$/ {n++; inside = 1; next}
  inside && /^```$/ {inside = 0; next}
  inside {print > (out "/" n ".sh")}' "$here/README.md"
blocks=$(ls "$work/blocks" | tr '\n' ' ')
[ "$blocks" = "1.sh 2.sh 3.sh 4.sh " ] ||
  { echo "FAIL: the README's \"Checking a release\" has the sh blocks [$blocks], this test knows four"; exit 1; }

# The release: a clean clone, packed unsigned, then signed with a throwaway
# certificate kept outside the clone.
mkdir "$work/signer" "$work/unsigned" "$work/signed"
openssl req -x509 -newkey rsa:2048 -noenc -days 2 -subj "/CN=Tarnwick test signer" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$work/signer/key.pem" -out "$work/signer/cert.pem" 2>/dev/null || { echo "FAIL: openssl"; exit 1; }
git clone -q "$src" "$work/release" &&
  (cd "$work/release" && cmake --preset windows && cmake --build --preset windows --target dist &&
     mv build/dist/*.zip "$work/unsigned/" &&
     SIGN_CERT="$work/signer/cert.pem" SIGN_KEY="$work/signer/key.pem" \
       cmake --build --preset windows --target dist) >"$work/release.log" 2>&1 &&
  unzip -q "$work/release/build/dist/"*.zip -d "$work/signed" ||
  { echo "FAIL: making the release:"; tail -20 "$work/release.log" | sed 's/^/    /'; exit 1; }
package=$(basename "$work/signed/"*)

for block in 1 2 3 4; do
  sed -e "s|<this repository>|$src|g" \
      -e "s|/path/to/\(tarnwick-[0-9.]*\.zip\)|$work/unsigned/\1|g" \
      -e "s|/path/to/|$work/signed/|g" \
      -e "s|signer-ca\.pem|$work/signer/cert.pem|g" "$work/blocks/$block.sh" > "$work/$block.sh"
done
run() { # run BLOCK FOLDER: the block's lines in a shell that stops at the first failing one
  (cd "$2" && bash -e -o pipefail "$work/$1.sh") >"$work/run.log" 2>&1 ||
    { fail "round $round, block $1 in $2:"; sed 's/^/    /' "$work/run.log"; }
}
mkdir "$work/check"
for round in 1 2; do
  run 1 "$work/signed/$package"
  run 2 "$work/check"
  run 3 "$work/check/tarnwick"
  run 4 "$work/check/tarnwick"
done

# A package built from a modified tree can't be rebuilt from its commit: the
# checkout refuses it and make dist never runs.
mkdir -p "$work/modified/$package"
sed 's/^commit: .*/&-modified/' "$work/signed/$package/BUILDINFO" > "$work/modified/$package/BUILDINFO"
sed "s|$work/signed/|$work/modified/|g" "$work/2.sh" > "$work/modified.sh"
rm -rf "$work/check/tarnwick/build/dist"
(cd "$work/check" && bash -e -o pipefail "$work/modified.sh") >"$work/run.log" 2>&1
status=$?
commit=$(sed -n 's/^commit: //p' "$work/modified/$package/BUILDINFO")
if [ "$status" = 0 ] || ! grep -qF "error: pathspec '$commit' did not match" "$work/run.log" ||
   [ -e "$work/check/tarnwick/build/dist" ]; then
  fail "a -modified commit: status $status, said:"; sed 's/^/    /' "$work/run.log"
fi

finish "the README's release checks, twice each, on an unsigned and a signed $package"

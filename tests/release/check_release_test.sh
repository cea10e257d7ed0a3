#!/usr/bin/env bash
# Runs the lines of "Checking a release" in docs/releasing.md, as they stand
# with only their placeholders filled in, against an unsigned and a signed
# release of the last commit, made from a clean clone of ORIGIN: each block
# twice over, in one shell, as a user who pastes them again would. The
# signature check is for the signed release; on the unsigned one it must fail
# as the doc says, and without signer-ca.pem it says so. The clone needs
# TARNWICK_REPOSITORY, and says so without it. A BUILDINFO that names a
# modified tree stops the rebuild.
. "$(dirname "$0")/../lib/testlib.sh"
. "$repo/tests/lib/docs.sh"
origin=$1 # the repository the release is made from: the doc's TARNWICK_REPOSITORY

# The section's sh blocks, in order: in the unpacked folder, the checksums and
# the signature; the rebuild; the unsigned comparison, the signed one.
doc=$repo/docs/releasing.md
section="## Checking a release"
names=(sums signature rebuild unsigned signed)
for n in 1 2 3 4 5; do
  doc_block "$doc" "$section" sh $n > "$work/${names[n - 1]}.block" ||
    { echo "FAIL: docs/releasing.md's \"$section\" has fewer than the five sh blocks this test knows"; exit 1; }
done
doc_block "$doc" "$section" sh 6 >/dev/null &&
  { echo "FAIL: docs/releasing.md's \"$section\" has more than the five sh blocks this test knows"; exit 1; }

# The release: a clean clone, packed unsigned, then signed with a throwaway
# certificate kept outside the clone.
mkdir "$work/signer" "$work/unsigned" "$work/signed"
openssl req -x509 -newkey rsa:2048 -noenc -days 2 -subj "/CN=Tarnwick test signer" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$work/signer/key.pem" -out "$work/signer/cert.pem" 2>/dev/null || { echo "FAIL: openssl"; exit 1; }
git clone -q "$origin" "$work/release" &&
  (cd "$work/release" && cmake --preset windows && cmake --build --preset windows --target dist &&
     mv build/dist/*.zip "$work/unsigned/" &&
     SIGN_CERT="$work/signer/cert.pem" SIGN_KEY="$work/signer/key.pem" \
       cmake --build --preset windows --target dist) >"$work/release.log" 2>&1 &&
  unzip -q "$work/release/build/dist/"*.zip -d "$work/signed" &&
  unzip -q "$work/unsigned/"*.zip -d "$work/unsigned" ||
  { echo "FAIL: making the release:"; tail -20 "$work/release.log" | sed 's/^/    /'; exit 1; }
package=$(basename "$work/signed/"*)

for name in "${names[@]}"; do
  sed -e "s|/path/to/\(tarnwick-[0-9.]*\.zip\)|$work/unsigned/\1|g" \
      -e "s|/path/to/|$work/signed/|g" \
      -e "s|signer-ca\.pem|$work/signer/cert.pem|g" "$work/$name.block" > "$work/$name.sh"
done

# One shell, as a user's: it stops at the first failing line, and goes to the
# unpacked folders and back as the doc says; the rebuild and the
# comparisons run from one folder of the user's own, twice over, with no cd
# of the test's between them. Afterwards that folder holds the clone alone,
# and the clone no change of its own.
mkdir "$work/check"
cat > "$work/session.sh" <<SESSION
set -e -o pipefail
TARNWICK_REPOSITORY=$origin
cd "$work/check"
for round in 1 2; do
  for kind in unsigned signed; do
    pushd "$work/\$kind/$package" >/dev/null
    echo "=== round \$round, sums, \$kind"; . "$work/sums.sh"
    popd >/dev/null
  done
  pushd "$work/signed/$package" >/dev/null
  echo "=== round \$round, signature"; . "$work/signature.sh"
  popd >/dev/null
  for name in rebuild unsigned signed; do
    echo "=== round \$round, \$name, in \$PWD"; . "$work/\$name.sh"
  done
done
SESSION
bash "$work/session.sh" >"$work/session.log" 2>&1 ||
  { fail "the doc's lines, twice in one shell, stopped:"; tail -30 "$work/session.log" | sed 's/^/    /'; }
[ "$(ls -A "$work/check")" = tarnwick ] || fail "the user's folder holds [$(ls -A "$work/check" | tr '\n' ' ')], not the clone alone"
changes=$(git -C "$work/check/tarnwick" status --porcelain)
[ -z "$changes" ] || { fail "after two rounds the clone shows changes:"; echo "$changes" | sed 's/^/    /'; }

# The signature check on the unsigned release fails as the doc says.
(cd "$work/unsigned/$package" && bash -e -o pipefail "$work/signature.sh") >"$work/unsigned-verify.log" 2>&1
status=$?
[ "$status" = 1 ] && grep -qx 'No signature found' "$work/unsigned-verify.log" &&
  grep -qx 'Failed' "$work/unsigned-verify.log" ||
  { fail "the signature check on the unsigned release: status $status, said:"; sed 's/^/    /' "$work/unsigned-verify.log"; }

# Without signer-ca.pem the check says where it comes from, and exits 1.
(cd "$work/signed/$package" && bash -e -o pipefail "$work/signature.block") >"$work/no-ca.log" 2>&1
status=$?
[ "$status" = 1 ] && [ "$(cat "$work/no-ca.log")" = "no signer-ca.pem here: get the signer's CA certificate from the publisher" ] ||
  { fail "the signature check without signer-ca.pem: status $status, said:"; sed 's/^/    /' "$work/no-ca.log"; }
# Without TARNWICK_REPOSITORY the rebuild stops at the clone, saying so, and
# makes nothing.
mkdir "$work/no-repository"
(cd "$work/no-repository" && env -u TARNWICK_REPOSITORY bash -e -o pipefail "$work/rebuild.sh") >"$work/no-repository.log" 2>&1
status=$?
[ "$status" != 0 ] && grep -q 'TARNWICK_REPOSITORY: set it to the source repository that the publisher names$' "$work/no-repository.log" &&
  [ -z "$(ls -A "$work/no-repository")" ] ||
  { fail "the rebuild without TARNWICK_REPOSITORY: status $status, said:"; sed 's/^/    /' "$work/no-repository.log"; }

# A package built from a modified tree can't be rebuilt from its commit: the
# checkout refuses it and make dist never runs.
mkdir -p "$work/modified/$package"
sed 's/^commit: .*/&-modified/' "$work/signed/$package/BUILDINFO" > "$work/modified/$package/BUILDINFO"
sed "s|$work/signed/|$work/modified/|g" "$work/rebuild.sh" > "$work/modified.sh"
rm -rf "$work/check/tarnwick/build/dist"
(cd "$work/check" && bash -e -o pipefail "$work/modified.sh") >"$work/run.log" 2>&1
status=$?
commit=$(sed -n 's/^commit: //p' "$work/modified/$package/BUILDINFO")
if [ "$status" = 0 ] || ! grep -qF "error: pathspec '$commit' did not match" "$work/run.log" ||
   [ -e "$work/check/tarnwick/build/dist" ]; then
  fail "a -modified commit: status $status, said:"; sed 's/^/    /' "$work/run.log"
fi

finish "the release checks of docs/releasing.md, twice each in one shell, on an unsigned and a signed $package"

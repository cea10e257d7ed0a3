#!/usr/bin/env bash
# Packs a release: make-dist.sh VERSION OUTDIR BUILD_DIR EPOCH
# gives OUTDIR/tarnwick-VERSION.zip, one folder holding what `cmake --install`
# writes. Two builds of the same commit give the same bytes: every time stamp
# comes from EPOCH, and the zip has a fixed order, fixed times and modes.
#
# Signing, when asked for through the environment (paths, never secrets, on
# command lines):
#   SIGN_CERT=cert.pem SIGN_KEY=key.pem          a PEM certificate and key, or
#   SIGN_PKCS12=file.p12                         a PKCS#12 file;
#   SIGN_PASSWORD_FILE=file                      the key's password, if any;
#   SIGN_TIMESTAMP_URL=url                       an RFC 3161 time stamp server.
set -euo pipefail
version=$1 outdir=$2 build=$3 epoch=$4
scripts=$(cd "$(dirname "$0")" && pwd)
name="tarnwick-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage" "$outdir/$name.zip.part"' EXIT
root="$stage/$name"
# A run that fails leaves no package, not even the last one: it goes first,
# and the new one is zipped under a temporary name, moved into place at the end.
rm -f "$outdir/$name.zip"

# What the package holds is the README's "The release package", which
# dist_package holds it to; cmake --install refuses a build that lacks a file.
cmake --install "$build" --prefix "$root" >/dev/null

if [ -n "${SIGN_CERT:-}${SIGN_KEY:-}${SIGN_PKCS12:-}" ]; then
  signer=(osslsigncode sign -h sha256 -n Tarnwick -time "$epoch")
  if [ -n "${SIGN_PKCS12:-}" ]; then
    signer+=(-pkcs12 "$SIGN_PKCS12")
  elif [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ]; then
    signer+=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
  else
    echo "make-dist: signing needs SIGN_CERT and SIGN_KEY together, or SIGN_PKCS12" >&2
    exit 1
  fi
  [ -z "${SIGN_PASSWORD_FILE:-}" ] || signer+=(-readpass "$SIGN_PASSWORD_FILE")
  [ -z "${SIGN_TIMESTAMP_URL:-}" ] || signer+=(-ts "$SIGN_TIMESTAMP_URL")
  # Every program and DLL that the package holds, in byte order of their paths.
  listing=$(cd "$root" && find . -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%P\n' | LC_ALL=C sort)
  [ -n "$listing" ] || { echo "make-dist: the package holds no program or DLL to sign" >&2; exit 1; }
  mapfile -t programs <<<"$listing"
  for file in "${programs[@]}"; do
    if ! "${signer[@]}" -in "$root/$file" -out "$stage/signed" >"$stage/sign.log" 2>&1; then
      echo "make-dist: signing $file failed:" >&2
      sed 's/^/  /' "$stage/sign.log" >&2
      exit 1
    fi
    cat "$stage/signed" > "$root/$file"
    rm -f "$stage/signed"
  done
  echo "signed ${programs[*]}"
fi

# The checksums cover the files as they ship, so they come after signing.
"$scripts/write-checksums.sh" "$root"
mkdir -p "$outdir"
python3 "$scripts/zip-release.py" "$stage" "$name" "$outdir/$name.zip" "$epoch"
echo "$outdir/$name.zip"

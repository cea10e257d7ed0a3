#!/usr/bin/env bash
# Packs a release: make-dist.sh VERSION OUTDIR DLL CLI SOURCE_DIR
# gives OUTDIR/tarnwick-VERSION.zip with the module, its header, the command-line
# host, the README, the license and a SHA-256 checksums file, in one folder.
set -euo pipefail
version=$1 outdir=$2 dll=$3 cli=$4 source=$5
name="tarnwick-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/$name" "$outdir"
cp "$dll" "$cli" "$stage/$name/"
cp -L "$source/include/tarnwick.h" "$stage/$name/tarnwick.h"
cp "$source/README.md" "$stage/$name/README.md"
cp "$source/LICENSE" "$stage/$name/LICENSE"
(cd "$stage/$name" && sha256sum Tarnwick.dll tarnwick.h tarnwick-cli.exe README.md LICENSE > SHA256SUMS)

rm -f "$outdir/$name.zip"
# -X leaves out owner and time extras, so the archive says nothing of this machine.
(cd "$stage" && zip -qrX "$outdir/$name.zip" "$name")
echo "$outdir/$name.zip"

#!/usr/bin/env bash
# What `make demo` shows: scripts/demo.sh, run against the built CLI and DLL
# (build/windows), exits 0 and prints word for word the output that
# docs/building.md gives under "What the demo shows".
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
. "$repo/tests/lib/docs.sh"
section="## What the demo shows"
doc_block "$repo/docs/building.md" "$section" text > "$work/want" ||
  { echo "FAIL: docs/building.md has no text block under \"$section\""; exit 1; }

"$repo/scripts/demo.sh" > "$work/got" 2>&1
status=$?
[ "$status" = 0 ] || fail "scripts/demo.sh exited with $status"
# The demo opens with an empty line, which the doc's block leaves out.
sed '1{/^$/d}' "$work/got" | diff -u --label docs/building.md --label scripts/demo.sh "$work/want" - > "$work/diff" ||
  { fail "scripts/demo.sh prints other than docs/building.md says:"; sed 's/^/    /' "$work/diff" | head -60; }
finish "scripts/demo.sh prints what docs/building.md says it shows"

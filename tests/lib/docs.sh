# Sourced, after testlib.sh, by the tests that take code from the docs as it
# stands.
#
# doc_block FILE HEADING LANGUAGE [N]: the Nth (by default the first) fenced
# block of LANGUAGE in the section of FILE whose heading line is HEADING, such
# as "### Checking a release", up to the next heading of that level or above;
# subsections belong to it. Lines inside a block are never taken as headings.
# Prints nothing and returns 1 when there is no such block.
doc_block() {
  awk -v heading="$2" -v fence="\`\`\`$3" -v want="${4:-1}" '
    function level(line) { match(line, /^#+/); return RLENGTH }
    !block && /^```/ { if (on && $0 == fence && ++n == want) { block = 1 } else { skip = !skip }; next }
    block && /^```$/ { found = 1; exit }
    block { print; next }
    skip { next }
    /^#+ / { if ($0 == heading) { on = 1; depth = level($0) } else if (on && level($0) <= depth) exit }
    END { exit !found }' "$1"
}

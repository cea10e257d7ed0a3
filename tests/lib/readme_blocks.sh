# Sourced by the tests that take code from the README as it stands.
#
# readme_blocks README LANGUAGE DIR: every fenced block of LANGUAGE in README,
# one file each, DIR/01, DIR/02, ... in the README's order.
readme_blocks() {
  mkdir -p "$3"
  awk -v lang="$2" -v dir="$3" '$0 == "```" lang {n++; file = sprintf("%s/%02d", dir, n); on = 1; printf "" > file; next}
       on && /^```$/ {on = 0; close(file); next} on {print > file}' "$1"
}
# block_with DIR TEXT: the first of those files that holds TEXT.
block_with() { grep -l -- "$2" "$1"/* 2>/dev/null | head -1; }

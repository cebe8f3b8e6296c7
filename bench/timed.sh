# Sourced by the comparison scripts.
# timed OUT COMMAND...: runs it, leaving "wall user system" seconds in OUT;
# its output goes to OUT.stdout and OUT.stderr, and a failure ends the script.
timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" >"$out.stdout" 2>"$out.stderr" ||
    { echo "$(basename "$0" .sh): failed: $*" >&2; cat "$out.stderr" >&2; exit 1; }
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

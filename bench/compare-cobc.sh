#!/usr/bin/env bash
# Times our whole-program parse against `cobc -fsyntax-only` on the same generated programs and
# prints the ratios. Both sides are timed as whole processes (start, read, parse, exit), best of
# RUNS runs; our in-process figure (read and parse_cobol, without releasing the result) is shown
# beside it.
#
# usage: bench/compare-cobc.sh [LINES ...]        (default: 100000 1000000)
#   PARSE_BENCH  the parse_bench binary (default: build/release/bench/parse_bench)
#   RUNS         runs per measurement (default: 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${PARSE_BENCH:-$root/build/release/bench/parse_bench}
runs=${RUNS:-3}
[[ $# -gt 0 ]] || set -- 100000 1000000

if [[ ! -x $bench ]]; then
  echo "compare-cobc: $bench not found; build the release preset first" >&2
  exit 1
fi
have_cobc=1
if ! command -v cobc >/dev/null 2>&1; then
  have_cobc=0
  echo "compare-cobc: cobc is not installed; timing our parse only"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall-clock seconds of `runs` runs of the command.
best_of() {
  local best="" start end
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s.%N)
    if ! "$@" >/dev/null 2>"$work/stderr"; then
      echo "compare-cobc: failed: $*" >&2
      head -n 5 "$work/stderr" >&2
      return 1
    fi
    end=$(date +%s.%N)
    best=$(awk -v best="$best" -v t="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" \
      'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

# Best in-process parse seconds that parse_bench reports over `runs` runs.
best_parse() {
  local best="" seconds
  for ((run = 0; run < runs; run++)); do
    seconds=$("$bench" --parse-file "$1" | awk '{ print $1 }')
    best=$(awk -v best="$best" -v t="$seconds" 'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

printf '%-9s %11s %11s %9s %14s %12s\n' lines process_s parse_s cobc_s cobc/process cobc/parse
for lines in "$@"; do
  file="$work/GEN$lines.cbl"
  "$bench" --write-program "$lines" "$file"
  process=$(best_of "$bench" --parse-file "$file")
  parse=$(best_parse "$file")
  if [[ $have_cobc -eq 1 ]]; then
    cobc=$(best_of cobc -fsyntax-only "$file")
    by_process=$(awk -v a="$cobc" -v b="$process" 'BEGIN { printf "%.1f", a / b }')
    by_parse=$(awk -v a="$cobc" -v b="$parse" 'BEGIN { printf "%.1f", a / b }')
    cobc=$(awk -v t="$cobc" 'BEGIN { printf "%.3f", t }')
  else
    cobc="-" by_process="-" by_parse="-"
  fi
  printf '%-9s %11.3f %11.3f %9s %14s %12s\n' "$lines" "$process" "$parse" "$cobc" "$by_process" \
    "$by_parse"
done

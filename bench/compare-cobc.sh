#!/usr/bin/env bash
# Times the analyze example and our whole-program parse against `cobc -fsyntax-only` on the same
# generated programs and prints the ratios and the peak memory of each. Every side is timed as a
# whole process (start, read, parse, and for analyze every analysis and the report written to a
# file, exit), best of RUNS runs; our in-process parse (read and parse_cobol, without releasing
# the result) is shown beside it. Peak memory is the largest resident set of the runs, from
# /usr/bin/time; the parse's peak is also given as a multiple of the source size. analyze runs with
# its default threads and, beside it (an1), on one thread (ANALYZE_THREADS=1).
#
# usage: bench/compare-cobc.sh [LINES ...]        (default: 100000 1000000)
#   PARSE_BENCH  the parse_bench binary (default: build/release/bench/parse_bench)
#   ANALYZE      the analyze binary (default: build/release/examples/analyze)
#   RUNS         runs per measurement (default: 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${PARSE_BENCH:-$root/build/release/bench/parse_bench}
analyze=${ANALYZE:-$root/build/release/examples/analyze}
runs=${RUNS:-3}
[[ $# -gt 0 ]] || set -- 100000 1000000

for binary in "$bench" "$analyze"; do
  if [[ ! -x $binary ]]; then
    echo "compare-cobc: $binary not found; build the release preset first" >&2
    exit 1
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "compare-cobc: /usr/bin/time is needed for the peak memory" >&2
  exit 1
fi
have_cobc=1
if ! command -v cobc >/dev/null 2>&1; then
  have_cobc=0
  echo "compare-cobc: cobc is not installed; timing our side only"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall-clock seconds and largest resident KiB of `runs` runs of the command, standard output
# to a file: "seconds kib".
measure() {
  local best="" peak=0 seconds kib
  for ((run = 0; run < runs; run++)); do
    if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/stdout" 2>"$work/stderr"; then
      echo "compare-cobc: failed: $*" >&2
      head -n 5 "$work/stderr" >&2
      return 1
    fi
    read -r seconds kib <"$work/time"
    best=$(awk -v best="$best" -v t="$seconds" 'BEGIN { print (best == "" || t < best) ? t : best }')
    ((kib > peak)) && peak=$kib
  done
  echo "$best $peak"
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

printf '%-8s %10s %8s %8s %8s %10s %8s %8s %9s %8s %12s %12s %11s\n' lines analyze_s an_MiB \
  an1_s an1_MiB process_s pr_MiB parse_s cobc_s co_MiB cobc/analyze cobc/parse peak/source
for lines in "$@"; do
  file="$work/GEN$lines.cbl"
  "$bench" --write-program "$lines" "$file"
  size=$(stat -c %s "$file")
  read -r analyze_s analyze_kib < <(measure "$analyze" --max-file-size $((size + 1)) "$file")
  read -r one_s one_kib < <(measure env ANALYZE_THREADS=1 "$analyze" --max-file-size $((size + 1)) "$file")
  read -r process_s process_kib < <(measure "$bench" --parse-file "$file")
  parse_s=$(best_parse "$file")
  by_source=$(awk -v k="$process_kib" -v s="$size" 'BEGIN { printf "%.1f", k * 1024 / s }')
  if [[ $have_cobc -eq 1 ]]; then
    read -r cobc_s cobc_kib < <(measure cobc -fsyntax-only "$file")
    by_analyze=$(ratio "$cobc_s" "$analyze_s")
    by_parse=$(ratio "$cobc_s" "$parse_s")
    cobc_mib=$(mib "$cobc_kib")
  else
    cobc_s="-" cobc_mib="-" by_analyze="-" by_parse="-"
  fi
  printf '%-8s %10s %8s %8s %8s %10s %8s %8.3f %9s %8s %12s %12s %11s\n' "$lines" "$analyze_s" \
    "$(mib "$analyze_kib")" "$one_s" "$(mib "$one_kib")" "$process_s" "$(mib "$process_kib")" \
    "$parse_s" "$cobc_s" "$cobc_mib" "$by_analyze" "$by_parse" "$by_source"
done

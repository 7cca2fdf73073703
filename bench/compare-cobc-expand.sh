#!/usr/bin/env bash
# Times our copybook expansion against `cobc -E` (GnuCOBOL's preprocessor) on the same
# generated programs, without and with REPLACING, and prints the ratios. Both sides are timed
# as whole processes (start, read, expand, write or drop the result, exit), best of RUNS runs,
# each in an empty working folder; our in-process figure (read and expand_copybooks) is shown
# beside it.
#
# usage: bench/compare-cobc-expand.sh [LINES ...]        (default: 1000000)
#   EXPAND_BENCH  the expand_bench binary (default: build/release/bench/expand_bench)
#   RUNS          runs per measurement (default: 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath "${EXPAND_BENCH:-$root/build/release/bench/expand_bench}")
runs=${RUNS:-3}
[[ $# -gt 0 ]] || set -- 1000000

if [[ ! -x $bench ]]; then
  echo "compare-cobc-expand: $bench not found; build the release preset first" >&2
  exit 1
fi
if ! command -v cobc >/dev/null 2>&1; then
  echo "compare-cobc-expand: cobc is not installed" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd"

# Best wall-clock seconds of `runs` runs of the command (run in $work/cwd). cobc reports errors
# on some generated programs and goes on, so only our side must succeed.
best_of() {
  local must_succeed=$1 best="" start end status
  shift
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s.%N)
    status=0
    (cd "$work/cwd" && "$@" >/dev/null 2>"$work/stderr") || status=$?
    end=$(date +%s.%N)
    if [[ $status -ne 0 && $must_succeed -eq 1 ]]; then
      echo "compare-cobc-expand: failed: $*" >&2
      head -n 5 "$work/stderr" >&2
      return 1
    fi
    best=$(awk -v best="$best" -v t="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" \
      'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

best_expand() {
  local best="" seconds
  for ((run = 0; run < runs; run++)); do
    seconds=$("$bench" --expand-file "$1" "$2" | awk '{ print $1 }')
    best=$(awk -v best="$best" -v t="$seconds" 'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

printf '%-9s %-9s %11s %11s %9s %14s %13s\n' lines replacing process_s expand_s cobc_s \
  cobc/process cobc/expand
for lines in "$@"; do
  for mode in plain replacing; do
    dir="$work/$mode-$lines"
    if [[ $mode == replacing ]]; then
      "$bench" --write-program "$lines" "$dir" replacing
    else
      "$bench" --write-program "$lines" "$dir"
    fi
    process=$(best_of 1 "$bench" --expand-file "$dir/GEN.cbl" "$dir/cpy")
    expand=$(best_expand "$dir/GEN.cbl" "$dir/cpy")
    cobc=$(best_of 0 cobc -E -I "$dir/cpy" "$dir/GEN.cbl")
    by_process=$(awk -v a="$cobc" -v b="$process" 'BEGIN { printf "%.1f", a / b }')
    by_expand=$(awk -v a="$cobc" -v b="$expand" 'BEGIN { printf "%.1f", a / b }')
    printf '%-9s %-9s %11.3f %11.3f %9.3f %14s %13s\n' "$lines" "$([[ $mode == replacing ]] && echo yes || echo no)" \
      "$process" "$expand" "$cobc" "$by_process" "$by_expand"
  done
done

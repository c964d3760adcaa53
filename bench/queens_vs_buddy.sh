#!/usr/bin/env bash
# The engine against BuDDy on n-queens: for each size, RUNS paired runs (ours,
# then BuDDy's, in turn), each timed as a whole process (user seconds, peak
# resident memory). Prints per size the median of the ratios ours/BuDDy of
# the pairs, the median times and the peak memory of each, and whether both
# found the same solutions and result size.
# Usage: bench/queens_vs_buddy.sh BDD_BENCH_BUILD_DIR [SIZES] [RUNS]
#   SIZES defaults to "10 11 12", RUNS to 3.
set -u
build=${1:-build-bench-bdd}
sizes=${2:-10 11 12}
runs=${3:-3}
ours=$build/bdd_bench
theirs=$build/buddy_bench
if [ ! -x "$theirs" ]; then
  echo "queens against BuDDy: skipped (buddy_bench not built: libbdd-dev missing)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both run on the same one processor when taskset is there (the last one,
# PIN_CPU to choose another): on a shared machine that steadies the figures.
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "${PIN_CPU:-$(($(nproc) - 1))}"); fi

# Runs one command, appends "user_seconds peak_kib" to $1 and keeps its
# first output line in $2.
timed() {
  local times=$1 line=$2
  shift 2
  /usr/bin/env time -f '%U %M' -o "$work/t" "${pin[@]}" "$@" > "$work/o" 2>&1
  cat "$work/t" >> "$times"
  head -n 1 "$work/o" > "$line"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "solutions=... nodes=..." of an output line.
result_of() { grep -o 'solutions=[0-9]* nodes=[0-9]*' "$1"; }

printf '%-7s %12s %10s %10s %12s %12s %8s\n' queens ratio ours_s buddy_s ours_kib buddy_kib same
for n in $sizes; do
  : > "$work/ours"; : > "$work/theirs"; : > "$work/ratios"
  for _ in $(seq "$runs"); do
    timed "$work/ours" "$work/ours.line" "$ours" queens "$n"
    timed "$work/theirs" "$work/theirs.line" "$theirs" queens "$n"
    paste -d ' ' <(tail -n 1 "$work/ours") <(tail -n 1 "$work/theirs") |
      awk '{ printf "%.4f\n", ($3 > 0 ? $1 / $3 : 0) }' >> "$work/ratios"
  done
  same=no
  [ -n "$(result_of "$work/ours.line")" ] && [ "$(result_of "$work/ours.line")" = "$(result_of "$work/theirs.line")" ] && same=yes
  printf '%-7s %12s %10s %10s %12s %12s %8s\n' "$n" "$(median < "$work/ratios")" \
    "$(cut -d ' ' -f 1 "$work/ours" | median)" "$(cut -d ' ' -f 1 "$work/theirs" | median)" \
    "$(cut -d ' ' -f 2 "$work/ours" | sort -n | tail -n 1)" "$(cut -d ' ' -f 2 "$work/theirs" | sort -n | tail -n 1)" "$same"
done

#!/usr/bin/env bash
# Traversal benchmark: the symbolic traversal alone on the scalable families
# of growing size: a Muller pipeline of N stages (2^(N+2) states) and N
# independent four-phase handshakes (4^N states).
# Usage: bench/trav.sh BUILD_DIR [MAX_SECONDS]
# Each line: family, size, CPU seconds of the traversal, reachable states,
# peak BDD nodes, fixpoint iterations. A family stops growing once one run
# takes more than MAX_SECONDS (default 20).
set -u
build=${1:-build-bench}
limit=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
shared=${SHARED:-$here/../../shared}
gen="$shared/bench/gen_families.py"
[ -f "$gen" ] || gen="$here/gen_families.py"
bench=$(cd "$build" && pwd)/kvn_trav_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs on one processor when taskset is there (the last one, PIN_CPU to
# choose another): on a shared machine that steadies the figures.
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "${PIN_CPU:-$(($(nproc) - 1))}"); fi
printf '%-6s %5s %10s %24s %12s %6s\n' family size seconds states peak_nodes iters
for family in pipe par; do
  for n in 4 8 16 32 48 64 96 128 192 256 384 512; do
    python3 "$gen" "$family" "$n" > "$work/in.g"
    if ! out=$("${pin[@]}" "$bench" "$work/in.g" 2> "$work/err"); then
      printf '%-6s %5s failed: %s\n' "$family" "$n" "$(head -c 200 "$work/err")"
      break
    fi
    read -r secs states peak iters <<< "$out"
    printf '%-6s %5s %10s %24s %12s %6s\n' "$family" "$n" "$secs" "$states" "$peak" "$iters"
    awk -v s="$secs" -v l="$limit" 'BEGIN { exit !(s > l) }' && break
  done
done
exit 0

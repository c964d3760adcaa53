#!/usr/bin/env bash
# Times the circuit roads as whole runs against a reference kolvane and
# compares what both write.
# Usage: bench/circuit.sh NEW_KOLVANE REF_KOLVANE
# Environment: SHARED (the folder holding bench/*.g), PAIRS (paired runs
# per case, default 3), REF_CAP (seconds a reference run may take, default
# 120), NEW_CAP (seconds a new run may take, default 600), PIN_CPU (the
# processor both run on, default the last one), CASES (a grep pattern that
# picks cases by name), MIN_SECS (the least seconds a timed new run should
# last, default 1).
#
# For every case the two binaries run in turn, pinned to one processor, and
# each pair gives the ratio new/reference of user+system seconds; the line
# shows the median of the pairs. Times come in hundredths of a second, so
# a case whose first new run takes less than MIN_SECS is timed by loops of
# runs instead: after the first pair, which then only compares the outputs,
# each of PAIRS pairs runs each binary as many times in a row as make
# MIN_SECS for the new one (at most 100), and the line gives the seconds of
# one run. The first pair's outputs (stdout, stderr, exit status and every
# file written) are compared after the lines that carry CPU times, dates
# and the binary's own name are normalised; any difference makes the line
# end in FAIL and the script exit 1. A reference
# run that passes REF_CAP is stopped: its ratio is then an upper bound
# (new/cap, shown as "<"), its outputs are not compared, and the case takes
# one pair only.
set -u
new=$(realpath "$1")
ref=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# The runs start in folders of their own: every path they are given is
# absolute.
shared=$(realpath "${SHARED:-$here/../../shared}")
lib=$(realpath "$here/../tests/data/lib/kolvane.lib")
pairs=${PAIRS:-3}
ref_cap=${REF_CAP:-120}
new_cap=${NEW_CAP:-600}
min_secs=${MIN_SECS:-1}
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "${PIN_CPU:-$(($(nproc) - 1))}"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin-new" "$work/bin-ref"
# Both run under the one name "kolvane", so that the headers they write
# name the same program.
ln -s "$new" "$work/bin-new/kolvane"
ln -s "$ref" "$work/bin-ref/kolvane"

# name | arguments (IN stands for the input's path, LIB for the library's)
cases=(
  "mg20_5-csc|-nolog -csc -o o.g $shared/bench/mg20_5.g"
  "fifo3-csc|-nolog -csc -o o.g $shared/bench/fifo3.g"
  "fifo3-cg|-nolog -cg -blif o.blif -o o.g $shared/bench/fifo3.g"
  "fifo3-decomp|-nolog -lib $lib -blif o.blif -o o.g $shared/bench/fifo3.g"
  "fifo3-tm|-nolog -lib $lib -tm -blif o.blif -o o.g $shared/bench/fifo3.g"
  "fifo3-stm|-nolog -lib $lib -stm -blif o.blif -o o.g $shared/bench/fifo3.g"
  "seq3-csc|-nolog -csc -o o.g $shared/bench/seq3.g"
  "seq3-cg|-nolog -cg -blif o.blif -o o.g $shared/bench/seq3.g"
  "seq3-decomp|-nolog -lib $lib -blif o.blif -o o.g $shared/bench/seq3.g"
  "seq3-tm|-nolog -lib $lib -tm -blif o.blif -o o.g $shared/bench/seq3.g"
  "seq3-stm|-nolog -lib $lib -stm -blif o.blif -o o.g $shared/bench/seq3.g"
  "vme-tm|-nolog -lib $lib -tm -blif o.blif -o o.g $here/data/vme_rw_choice.g"
  "pipe24-csc|-nolog -csc -o o.g $work/pipe24.g"
  "pipe24-decomp|-nolog -lib $lib -blif o.blif -o o.g $work/pipe24.g"
)
# A 24-stage Muller pipeline from the shared family generator: excitation
# regions whose states lie many steps of the graph apart. Its cases are
# left out when the generator cannot run.
python3 "$shared/bench/gen_families.py" pipe 24 > "$work/pipe24.g" 2> /dev/null || rm -f "$work/pipe24.g"
# A missing input would fail both runs alike and compare as the same: the
# cases' STGs (the generated one aside) must all be there.
for spec in "${cases[@]}"; do
  for arg in ${spec#*|}; do
    [[ $arg == *.g && $arg != "$work"/* && $arg != o.g ]] || continue
    if [ ! -s "$arg" ]; then
      echo "circuit.sh: no workload $arg (set SHARED to the folder holding bench/)" >&2
      exit 2
    fi
  done
done

# Runs one binary (new or ref) of a case $4 times in a row in a fresh
# folder $work/$2; leaves the seconds of one run (user+system over the
# runs, divided by their number; or "cap") in $work/$2.secs. The pinning
# and the time limit (the cap for each run) are set once for the loop, so
# that the seconds are the program's: a taskset and a timeout started for
# each run of a short case would add their own few milliseconds to both
# sides of the ratio.
run_one() {
  local which=$1 dir=$2 cap=$3 reps=$4
  shift 4
  # The loop's limit; a cap may be given in fractions of a second.
  local limit
  limit=$(awk -v cap="$cap" -v reps="$reps" 'BEGIN { print cap * reps }')
  rm -rf "${work:?}/$dir" && mkdir -p "$work/$dir/out"
  (
    cd "$work/$dir/out" || exit 1
    PATH="$work/bin-$which:$PATH" /usr/bin/time -f '%U %S' -o "$work/$dir/time" \
      "${pin[@]}" timeout "$limit" bash -c 'reps=$1; shift
        for ((i = 0; i < reps; i++)); do "$@"; status=$?; done
        exit $status' loop "$reps" kolvane "$@" > "$work/$dir/stdout" 2> "$work/$dir/stderr"
    echo $? > "$work/$dir/status"
  )
  if [ "$(cat "$work/$dir/status")" = 124 ]; then
    echo cap > "$work/$dir.secs"
  else
    awk -v reps="$reps" 'END { printf "%.4f\n", ($1 + $2) / reps }' "$work/$dir/time" > "$work/$dir.secs"
  fi
}

# How many runs make one timed run of a case whose single new run took $1
# seconds: enough for min_secs, at most 100.
repetitions() {
  awk -v n="$1" -v m="$min_secs" 'BEGIN { r = (n > 0 ? int(m / n) + 1 : 100); if (n >= m) r = 1; if (r > 100) r = 100; print r }'
}

# What a run shows, with CPU times, dates and build stamps made neutral.
normalise() {
  sed -E -e '/CPU|[0-9] sec|seconds|\(trav\)|compiled|Generated by|generated by/ s/[0-9]+(\.[0-9]+)?/N/g' \
    -e 's/ on [0-9]+-[A-Za-z]+-[0-9]+ at [0-9:]+ [AP]M/ on DATE/' -e '/compiled/ s/ [AP]M/ XM/g' "$1"
}

# 0 when both folders hold the same outputs.
same_outputs() {
  local a=$work/$1 b=$work/$2 f
  cmp -s "$a/status" "$b/status" || return 1
  for f in stdout stderr; do
    cmp -s <(normalise "$a/$f") <(normalise "$b/$f") || return 1
  done
  [ "$(cd "$a/out" && ls -A)" = "$(cd "$b/out" && ls -A)" ] || return 1
  for f in "$a"/out/*; do
    [ -e "$f" ] || continue
    cmp -s <(normalise "$f") <(normalise "$b/out/$(basename "$f")") || return 1
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

failed=0
printf '%-14s %6s %10s %10s %8s  %s\n' case pairs new_s ref_s new/ref outputs
for spec in "${cases[@]}"; do
  name=${spec%%|*}
  [ -n "${CASES:-}" ] && ! grep -qE -- "$CASES" <<< "$name" && continue
  [[ $name == pipe24-* && ! -s $work/pipe24.g ]] && continue
  read -r -a args <<< "${spec#*|}"
  ratios=() news=() refs=() verdict=same capped=0 reps=1 last=$pairs
  for ((p = 1; p <= last; p++)); do
    run_one ref "ref$p" "$ref_cap" "$reps" "${args[@]}"
    run_one new "new$p" "$new_cap" "$reps" "${args[@]}"
    r=$(cat "$work/ref$p.secs") n=$(cat "$work/new$p.secs")
    if [ "$p" = 1 ]; then
      if [ "$r" = cap ]; then
        verdict="not compared (reference stopped at ${ref_cap} s)"
      elif [ "$n" = cap ]; then
        verdict="FAIL (new run stopped at ${new_cap} s)"
        failed=1
      elif ! same_outputs ref1 new1; then
        verdict=FAIL
        failed=1
      fi
    fi
    # A short case: the first pair compared the outputs; loops of runs
    # make the timed pairs.
    if [ "$p" = 1 ] && [ "$n" != cap ] && [ "$r" != cap ] && [ "$(repetitions "$n")" -gt 1 ]; then
      reps=$(repetitions "$n") last=$((pairs + 1))
      continue
    fi
    [ "$n" = cap ] && n=$new_cap
    if [ "$r" = cap ]; then
      capped=1 r=$ref_cap
    fi
    news+=("$n") refs+=("$r")
    ratios+=("$(awk -v n="$n" -v r="$r" 'BEGIN { printf "%.3f\n", (r > 0 ? n / r : 0) }')")
    [ "$capped" = 1 ] && break
  done
  nm=$(printf '%s\n' "${news[@]}" | median)
  rm=$(printf '%s\n' "${refs[@]}" | median)
  ratio=$(printf '%s\n' "${ratios[@]}" | median)
  [ "$capped" = 1 ] && ratio="<$ratio" rm=">$rm"
  printf '%-14s %6s %10s %10s %8s  %s\n' "$name" "${#ratios[@]}" "$nm" "$rm" "$ratio" "$verdict"
done
exit $failed

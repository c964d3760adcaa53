#!/bin/sh
# Runs the fuzzing targets of a fuzzing build side by side, each for SECONDS
# seconds.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]   (targets: astg_reader options genlib_reader)
# New inputs go to BUILD_DIR/corpus/<target> (the seeds in fuzz/corpus/<target>
# are read, never written); a finding is written to BUILD_DIR/artifacts/ and
# makes the script fail.
set -e
build=$1
seconds=$2
shift 2
targets=${*:-astg_reader options genlib_reader}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
mkdir -p "$build/artifacts"
# The targets run side by side; their logs are then read in turn.
for target in $targets; do
  mkdir -p "$build/corpus/$target"
  echo "== fuzz_$target for $seconds s"
  ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -dict="$here/$target.dict" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$here/corpus/$target" >"$build/fuzz_$target.full.log" 2>&1 &
done
wait
for target in $targets; do
  tail -n 200 "$build/fuzz_$target.full.log" >"$build/fuzz_$target.log"
  rm -f "$build/fuzz_$target.full.log"
  echo "== fuzz_$target"
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|Done [0-9]+ runs)' "$build/fuzz_$target.log" || true
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)|SUMMARY: |runtime error:|kolvane fuzz finding|Test unit written' "$build/fuzz_$target.log"; then
    cat "$build/fuzz_$target.log"
    echo "== fuzz_$target: FINDING (see $build/artifacts/)"
    exit 1
  fi
  if ! grep -qE '^Done [0-9]+ runs' "$build/fuzz_$target.log"; then
    cat "$build/fuzz_$target.log"
    echo "== fuzz_$target: did not run to its end"
    exit 1
  fi
done

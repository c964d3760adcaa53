#!/usr/bin/env bash
# Times whole runs of kolvane: the scalable STG families (pipe, par, ring)
# of growing size with -nolog -no, then every STG of the shared benchmark
# folder (SHARED/bench/*.g, SHARED defaulting to the folder beside the
# repository) with -nolog, as a user would run them.
# Usage: bench/run.sh BUILD_DIR
# Each line: family or file, size, wall and user seconds, peak memory
# (KiB), exit status.
set -u
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
shared=${SHARED:-$here/../../shared}
gen="$shared/bench/gen_families.py"
[ -f "$gen" ] || gen="$here/gen_families.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs on one processor when taskset is there (the last one, PIN_CPU to
# choose another): on a shared machine that steadies the figures.
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "${PIN_CPU:-$(($(nproc) - 1))}"); fi
kolvane=$(cd "$build" && pwd)/kolvane
printf '%-10s %5s %10s %10s %10s %6s\n' family size seconds user_s peak_kib status
for spec in "pipe 8" "pipe 16" "pipe 32" "par 6" "par 10" "ring 50" "ring 200"; do
  set -- $spec
  python3 "$gen" "$1" "$2" > "$work/in.g"
  /usr/bin/time -f '%e %U %M' -o "$work/time" "${pin[@]}" "$kolvane" -nolog -no "$work/in.g" > /dev/null 2> "$work/err"
  status=$?
  read -r secs user peak < "$work/time" || { secs=?; user=?; peak=?; }
  printf '%-10s %5s %10s %10s %10s %6s\n' "$1" "$2" "$secs" "$user" "$peak" "$status"
done
for file in "$shared"/bench/*.g; do
  [ -f "$file" ] || continue
  /usr/bin/time -f '%e %U %M' -o "$work/time" "${pin[@]}" "$kolvane" -nolog "$file" > /dev/null 2> "$work/err"
  status=$?
  read -r secs user peak < "$work/time" || { secs=?; user=?; peak=?; }
  printf '%-10s %5s %10s %10s %10s %6s\n' "$(basename "$file" .g)" - "$secs" "$user" "$peak" "$status"
done

#!/usr/bin/env bash
# Times kolvane on the scalable STG families (pipe, par, ring) of growing
# size. Usage: bench/run.sh BUILD_DIR
# Each line: family, size, wall seconds, peak memory (KiB), exit status.
set -u
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
gen="$here/../../shared/bench/gen_families.py"
[ -f "$gen" ] || gen="$here/gen_families.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kolvane=$(cd "$build" && pwd)/kolvane
printf '%-6s %5s %10s %10s %6s\n' family size seconds peak_kib status
for spec in "pipe 8" "pipe 16" "pipe 32" "par 6" "par 10" "ring 50" "ring 200"; do
  set -- $spec
  python3 "$gen" "$1" "$2" > "$work/in.g"
  /usr/bin/time -f '%e %M' -o "$work/time" "$kolvane" -nolog -no "$work/in.g" > /dev/null 2> "$work/err"
  status=$?
  read -r secs peak < "$work/time" || { secs=?; peak=?; }
  printf '%-6s %5s %10s %10s %6s\n' "$1" "$2" "$secs" "$peak" "$status"
done

#!/bin/bash
# Hands a written BLIF netlist to berkeley-abc: abc_read_blif.sh FILE.blif
# [LIBRARY.genlib]. With a library (for files of ".gate" lines) the library
# is read first. Passes when ABC prints its "i/o =" statistics and no line
# with "Error", "failed" or "incorrect"; prints ABC's output either way.
set -u
blif=$1
commands="read_blif $blif; print_stats"
if [ $# -ge 2 ]; then commands="read_library $2; $commands"; fi
output=$(berkeley-abc -c "$commands" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then echo "abc_read_blif: berkeley-abc exited with status $status" >&2; exit 1; fi
if ! grep -q "i/o =" <<<"$output"; then echo "abc_read_blif: no statistics printed" >&2; exit 1; fi
if grep -q -e "Error" -e "failed" -e "incorrect" <<<"$output"; then
  echo "abc_read_blif: berkeley-abc reported a problem" >&2
  exit 1
fi

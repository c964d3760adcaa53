#!/bin/bash
# Hands a written Verilog netlist to yosys and iverilog:
# verilog_check.sh FILE.v [CELLS.v ...]. The cell files hold modules for the
# library gates the netlist instantiates (iverilog needs them; yosys reads
# the netlist alone and keeps unknown cells as black boxes). Passes when
# both tools accept the files; prints their output when one does not.
set -u
file=$1
shift
if ! output=$(yosys -q -p "read_verilog $file" 2>&1); then
  printf '%s\n' "$output"
  echo "verilog_check: yosys rejected $file" >&2
  exit 1
fi
if ! output=$(iverilog -o /dev/null "$file" "$@" 2>&1); then
  printf '%s\n' "$output"
  echo "verilog_check: iverilog rejected $file" >&2
  exit 1
fi

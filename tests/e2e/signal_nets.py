#!/usr/bin/env python3
"""Checks that every signal an STG implements is a net of its netlists.

Usage: signal_nets.py SPEC FILE...

SPEC is the STG written by the run (astg form); each FILE is a BLIF (.blif)
or Verilog (.v) netlist of the same run. Every signal of the .outputs and
.internal lines must be a net that the netlist drives under the signal's own
name: in BLIF the output of a .gate, .mlatch, .latch or .names line; in
Verilog a wire, reg or output declared under that name, escaped or not.
(The EQN file is checked by circuit_check.py, which wants an equation per
signal.)

Exit status 0 when every signal is found in every file, 1 with a message
naming the first one missing, 2 on a file it cannot read.
"""
import re
import sys


def fail(code, message):
    sys.stderr.write(message + "\n")
    sys.exit(code)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError as err:
        fail(2, "cannot read %s: %s" % (path, err.strerror))


def implemented(spec):
    signals = []
    for line in read(spec).split("\n"):
        words = line.split("#", 1)[0].split()
        if words and words[0] in (".outputs", ".internal"):
            signals += words[1:]
    return signals


def blif_nets(text):
    nets = set()
    for line in text.replace("\\\n", " ").split("\n"):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == ".names":
            nets.add(words[-1])
        elif words[0] == ".latch":
            nets.add(words[2])
        elif words[0] in (".gate", ".mlatch"):
            pins = [w for w in words[2:] if "=" in w]
            if pins:
                nets.add(pins[-1].split("=", 1)[1])
    return nets


def verilog_nets(text):
    nets = set()
    for match in re.finditer(r"^\s*(?:wire|reg|output)\s+([^;]+);", text, re.M):
        nets.update(name.strip().lstrip("\\") for name in match.group(1).split(","))
    return nets


def main():
    if len(sys.argv) < 3:
        fail(2, __doc__)
    signals = implemented(sys.argv[1])
    for path in sys.argv[2:]:
        text = read(path)
        nets = verilog_nets(text) if path.endswith(".v") else blif_nets(text)
        for signal in signals:
            if signal not in nets:
                fail(1, "signal %s is no net of %s" % (signal, path))
    print("%d signals are nets of %d netlists" % (len(signals), len(sys.argv) - 2))


if __name__ == "__main__":
    main()

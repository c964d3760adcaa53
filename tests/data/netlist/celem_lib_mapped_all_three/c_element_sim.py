#!/usr/bin/env python3
"""Drives a mapped BLIF netlist of INV1/NAND2/NOR2 gates through a cycle of
the C-element's environment: from the ".initial" state, the inputs a and b
change one at a time and the network settles (every latch output follows
its input) before c is compared with the C-element's value. The
".initial" state itself must be stable.

Usage: c_element_sim.py FILE.blif. Exit status 0 when c always agrees, 1
with the first disagreement or when the network does not settle."""
import sys

CELLS = {
    "INV1": lambda p: 1 - p["A"],
    "NAND2": lambda p: 1 - (p["A"] & p["B"]),
    "NOR2": lambda p: 1 - (p["A"] | p["B"]),
}

gates, latches, value = [], [], {}
for line in open(sys.argv[1]):
    words = line.split()
    if not words:
        continue
    if words[0] == ".gate":
        gates.append((words[1], dict(w.split("=") for w in words[2:])))
    elif words[0] == ".latch":
        latches.append((words[1], words[2]))
    elif words[0] == ".initial":
        for w in words[1:]:
            value[w.lstrip("!")] = 0 if w.startswith("!") else 1


def settle():
    for _ in range(100):
        changed = False
        for cell, pins in gates:
            out = CELLS[cell]({k: value[n] for k, n in pins.items() if k != "O"})
            changed |= value[pins["O"]] != out
            value[pins["O"]] = out
        for d, q in latches:
            changed |= value[q] != value[d]
            value[q] = value[d]
        if not changed:
            return
    sys.exit("the network does not settle")


initial = dict(value)
settle()
if value != initial:
    sys.exit("the initial state is not stable")
c = value["c"]
for a, b in [(1, 1), (0, 1), (0, 0), (1, 0), (1, 1), (1, 0), (0, 0), (0, 1), (1, 1)]:
    value["a"], value["b"] = a, b
    settle()
    c = a if a == b else c
    if value["c"] != c:
        sys.exit(f"a={a} b={b}: c is {value['c']}, a C-element gives {c}")

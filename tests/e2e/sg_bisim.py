#!/usr/bin/env python3
"""Checks that two STGs (or state graphs) have bisimilar state graphs.

Usage: sg_bisim.py [--emit-ts PROGRAM] [--labels] FIRST SECOND

The state graphs come from "PROGRAM -bin -huge FILE" (PROGRAM defaults to
emit_ts found on PATH). A transition is compared by its label without the
instance suffix ("a+/2" is "a+"); a state also by its code, read signal by
signal (the two files may list their signals in different orders). With
--labels (for STGs with toggle transitions, which have no binary code) the
graphs come from "PROGRAM -huge FILE" and states carry no code. Both
files must declare the same signals. The initial states must be strongly
bisimilar: every move of one is matched by a move of the other with the
same label into states that are again bisimilar.

Exit status 0 when they are, 1 with a message when they are not (or the
signals differ), 2 on input it cannot read.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from state_graph import fail, read_state_graph  # noqa: E402


def read_graph(program, path, coded):
    """(signals, initial state, {state: code by signal}, {state: [(label, target)]})."""
    return graph_of(*read_state_graph(program, path, coded), path, coded)


def graph_of(groups, initial, arcs, path, coded):
    """read_graph's result for a state graph as read_state_graph returns it."""
    moves = {}
    for source, label, target in arcs:
        moves.setdefault(source, []).append((re.sub(r"/\d+$", "", label), target))
        moves.setdefault(target, [])
    if initial is None:
        fail(2, "%s has no initial state" % path)
    moves.setdefault(initial, [])
    order = groups[".inputs"] + groups[".outputs"] + groups[".internal"]
    codes = {}
    for name in moves:
        if not coded:
            codes[name] = ()
            continue
        parts = name.split("_")
        if len(parts) < 2 or len(parts[1]) != len(order):
            fail(2, "state %s of %s carries no code for %d signals" % (name, path, len(order)))
        codes[name] = tuple(sorted(zip(order, parts[1])))
    return sorted(order), initial, codes, moves


def bisimilar(first, second):
    """True when the initial states of the two graphs are bisimilar."""
    states = [("A", s) for s in first[3]] + [("B", s) for s in second[3]]
    graph = {("A", s): [(l, ("A", t)) for l, t in m] for s, m in first[3].items()}
    graph.update({("B", s): [(l, ("B", t)) for l, t in m] for s, m in second[3].items()})
    code = {("A", s): c for s, c in first[2].items()}
    code.update({("B", s): c for s, c in second[2].items()})
    block = {s: code[s] for s in states}
    count = len(set(block.values()))
    while True:
        signature = {s: (block[s], frozenset((l, block[t]) for l, t in graph[s])) for s in states}
        numbers = {}
        block = {s: numbers.setdefault(signature[s], len(numbers)) for s in states}
        if len(numbers) == count:
            break
        count = len(numbers)
    return block[("A", first[1])] == block[("B", second[1])]


def main():
    args = sys.argv[1:]
    program = "emit_ts"
    if len(args) >= 2 and args[0] == "--emit-ts":
        program, args = args[1], args[2:]
    coded = not (args and args[0] == "--labels")
    if not coded:
        args = args[1:]
    if len(args) != 2:
        fail(2, __doc__)
    first, second = (read_graph(program, path, coded) for path in args)
    if first[0] != second[0]:
        fail(1, "the signals differ: %s against %s" % (" ".join(first[0]), " ".join(second[0])))
    if not bisimilar(first, second):
        fail(1, "%s and %s are not bisimilar" % tuple(args))
    print("bisimilar: %d and %d states" % (len(first[3]), len(second[3])))


if __name__ == "__main__":
    main()

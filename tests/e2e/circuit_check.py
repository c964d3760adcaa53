#!/usr/bin/env python3
"""Checks that the circuit of an EQN file implements an STG.

Usage: circuit_check.py [--emit-ts PROGRAM | --explore] SPEC FILE.eqn

SPEC is an STG or a state graph in astg form. Its reachable states, with
their codes, come from "PROGRAM -bin -huge SPEC" (PROGRAM defaults to
emit_ts found on PATH), or with --explore from stg_explore.py, which plays
the token game of a 1-safe STG explicitly (for STGs too wide for the
symbolic traversal of emit_ts, which never reorders its variables): state
names carry the code after the first "_", one bit per signal in the order
of the .inputs, .outputs and .internal lines.

In every reachable state each non-input signal must have an equation
("[s] = ..." or "s = ...") whose value is the signal's implied value: the
value it takes next when one of its transitions leaves the state, its
present value when none does. A name an equation reads is a signal of the
specification (its value is the state's code bit, which is how a fed-back
signal reads itself) or another equation's node, such as a generated "[0]",
evaluated combinationally in the same state.

Exit status 0 when every signal agrees in every state, 1 with a message
naming the first disagreement, 2 on input it cannot read.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eqn_blif_check as eqn_blif  # noqa: E402
import stg_explore  # noqa: E402
from state_graph import fail, read_state_graph  # noqa: E402


def bare(name):
    """A node's name without the feedback brackets."""
    if len(name) > 2 and name.startswith("[") and name.endswith("]"):
        return name[1:-1]
    return name


def read_eqn(path):
    """The equations by bare node name, as evaluators over a value lookup."""
    if not os.path.isfile(path):
        fail(2, "cannot read %s" % path)
    equations = {}
    for left, expr in eqn_blif.read_eqn(path)[1]:
        name = bare(left)
        if name in equations:
            fail(2, "node %s has two equations" % name)
        equations[name] = expr
    return equations


def read_states(program, spec):
    """The signals (inputs, then the others) and the states of SPEC, each
    state as (code by signal, set of signals excited there). PROGRAM None
    explores SPEC with stg_explore in place of running emit_ts."""
    if program is None:
        groups, _, arcs = stg_explore.read_state_graph(spec)
    else:
        groups, _, arcs = read_state_graph(program, spec)
    order = groups[".inputs"] + groups[".outputs"] + groups[".internal"]
    states = {}

    def state(name):
        if name not in states:
            parts = name.split("_")
            if len(parts) < 2 or len(parts[1]) != len(order) or set(parts[1]) - set("01"):
                fail(2, "state %s carries no code for %d signals" % (name, len(order)))
            states[name] = (dict(zip(order, (c == "1" for c in parts[1]))), {})
        return states[name]

    for source, label, target in arcs:
        state(target)
        signal = re.sub(r"/\d+$", "", label)
        sign = signal[-1] if signal[-1] in "+-~" else "~"
        signal = signal.rstrip("+-~")
        if signal not in order:
            continue  # a dummy transition changes no signal
        code, excited = state(source)
        if sign == "~":
            implied = not code[signal]
        else:
            implied = sign == "+"
        if excited.get(signal, implied) != implied:
            fail(2, "state %s has both transitions of %s" % (source, signal))
        excited[signal] = implied
    if not states:
        fail(2, "%s has no state graph arcs" % spec)
    return groups[".inputs"], order, states


class Values:
    """A state's signal values, and every other node through its equation."""

    def __init__(self, code, equations):
        self.code, self.equations, self.busy = code, equations, set()

    def __getitem__(self, name):
        name = bare(name)
        if name in self.code:
            return self.code[name]
        if name not in self.equations:
            fail(2, "the EQN file reads %s, which is neither a signal nor a node" % name)
        if name in self.busy:
            fail(2, "node %s depends on itself through other nodes" % name)
        self.busy.add(name)
        value = self.equations[name](self)
        self.busy.discard(name)
        return value


def show(order, code):
    return "".join("1" if code[s] else "0" for s in order)


def main():
    args = sys.argv[1:]
    program = "emit_ts"
    if len(args) == 4 and args[0] == "--emit-ts":
        program, args = args[1], args[2:]
    elif len(args) == 3 and args[0] == "--explore":
        program, args = None, args[1:]
    if len(args) != 2:
        fail(2, __doc__)
    spec, eqn = args
    equations = read_eqn(eqn)
    inputs, order, states = read_states(program, spec)
    checked = [s for s in order if s not in inputs]
    for signal in checked:
        if signal not in equations:
            fail(1, "signal %s has no equation" % signal)
    for name in sorted(states, key=lambda n: int(re.match(r"s(\d+)", n).group(1))):
        code, excited = states[name]
        values = Values(code, equations)
        for signal in checked:
            implied = excited.get(signal, code[signal])
            got = equations[signal](values)
            if got != implied:
                fail(1, "signal %s is %d but must be %d in state %s (code %s over %s)"
                     % (signal, got, implied, name, show(order, code), " ".join(order)))
    print("%d signals implement their implied values in %d states"
          % (len(checked), len(states)))


if __name__ == "__main__":
    main()

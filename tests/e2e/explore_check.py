#!/usr/bin/env python3
"""Checks the explicit-state explorer against emit_ts.

Usage: explore_check.py BINARY DATA

DATA is the tests/data folder; emit_ts is a link to BINARY in a temporary
directory. For every fixture of FIXTURES (and of INLINE, written there),
the state graph of stg_explore.py must be bisimilar to the one of
"emit_ts -bin -huge", state codes included, with as many states and the
same codes marked as CSC conflicts. Every STG of REFUSED must make the
explorer stop with status 2 and the message given. Then circuit_check.py
must give the same verdict with --explore as with emit_ts on a written
circuit: it accepts the circuit as written and rejects it with one
equation broken, naming the same signal.

Exit status 0 when all holds, 1 otherwise.
"""
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no cache beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sg_bisim  # noqa: E402
import state_graph  # noqa: E402
import stg_explore  # noqa: E402

# Fixtures of other areas, each for what it brings to the token game.
FIXTURES = [
    "csc/vme_read_write/vme_rw.g",   # a choice place, instance suffixes, two tokens
    "decomp/orc_lib_listing/orc.g",  # a choice merging back into one place
    "decomp/worst_signal_region_of_the_evaluation/r1.g",  # concurrency, a fork
    "netlist/chain_all_three/chain.g",  # an internal signal
    "encoding/assumed_initial_value/tog.g",  # toggles, signed by the value they leave
    "plot_net/state_graph/sg.g",     # a state graph as input
]

INLINE = {
    # b falls first, so it starts at 1; x only toggles and starts at its
    # declared value; q is a self-loop place of a+; the marking gives
    # counts and goes on past a line's end.
    "init.g": """.model init
.inputs a
.outputs b x
.initial state x
.graph
a+ b- q
q a+
b- x r
r b+
x a-
a- b+
b+ x/1
x/1 p
p a+
.marking { p=1 \\
  q r=0 }
.end
""",
}

REFUSED = [
    ("two tokens in a place", """.model u
.outputs a
.graph
p a+
a+ p q
q a-
a- p
.marking { p }
.end
""", "place q would get a second token when a+ fires (2 states found so far): "
     "only 1-safe nets are explored"),
    ("a signal rising twice", """.model i
.inputs a
.outputs b
.graph
a+ b+
b+ a+/1
a+/1 b-
b- a-
a- a+
.marking { <a-,a+> }
.end
""", "the STG is inconsistent: signal a rises from 1 or falls from 0 in some reachable state"),
    ("an initial value against the firings", """.model i
.inputs a
.initial state a
.graph
a+ a-
a- a+
.marking { <a-,a+> }
.end
""", "the STG is inconsistent: signal a rises from 1 or falls from 0 in some reachable state"),
    ("a guard", """.model g
.inputs a
.outputs b
.graph
a+ b+?a
b+ a-
a- b-
b- a+
.marking { <b-,a+> }
.end
""", "line 5: guards and channel transitions are not explored"),
    ("no marking", """.model m
.inputs a
.graph
a+ a-
a- a+
.end
""", "no initial marking has been defined"),
]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def explored(path):
    """(status, stderr, the explorer's state graph or None)."""
    err = io.StringIO()
    try:
        with contextlib.redirect_stderr(err):
            return 0, "", stg_explore.read_state_graph(path)
    except SystemExit as stop:
        return stop.code, err.getvalue(), None


def compare(emit_ts, path):
    status, err, mine = explored(path)
    if status:
        check(False, "%s: the explorer stopped with status %s: %s" % (path, status, err))
        return
    theirs = state_graph.read_state_graph(emit_ts, path)
    first, second = (sg_bisim.graph_of(*g, path, True) for g in (theirs, mine))
    check(first[0] == second[0], "%s: the signals differ" % path)
    check(sg_bisim.bisimilar(first, second), "%s: the state graphs are not bisimilar" % path)
    check(len(first[3]) == len(second[3]), "%s: %d states from emit_ts, %d explored"
          % (path, len(first[3]), len(second[3])))

    def codes(graph):
        return sorted("_".join(name.split("_")[1:]) for name in graph[3])
    check(codes(first) == codes(second), "%s: the codes or CSC marks differ" % path)


def circuit_check(*args):
    # No emit_ts on the path: --explore must do without it.
    env = dict(os.environ, PATH=os.path.dirname(sys.executable))
    run = subprocess.run([sys.executable, os.path.join(HERE, "circuit_check.py")] + list(args),
                         capture_output=True, text=True, env=env)
    return run.returncode, run.stdout + run.stderr


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    binary, data = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kvn-explore-") as work:
        emit_ts = os.path.join(work, "emit_ts")
        os.symlink(binary, emit_ts)
        for name in FIXTURES:
            compare(emit_ts, os.path.join(data, name))
        for name, text in INLINE.items():
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            compare(emit_ts, path)
        for what, text, message in REFUSED:
            path = os.path.join(work, "refused.g")
            with open(path, "w") as f:
                f.write(text)
            status, err, _ = explored(path)
            check(status == 2 and err == "%s: %s\n" % (path, message),
                  "%s: status %s, %r" % (what, status, err))

        # A written circuit and its STG, without the lines of the run's
        # date and host that the expected files match by pattern.
        case = os.path.join(data, "decomp/fifo_full_nmap0/expected/files")
        for name in ("y.g", "y.eqn"):
            with open(os.path.join(case, name)) as f:
                kept = [line for line in f if not line.startswith("{{re:")]
            with open(os.path.join(work, name), "w") as f:
                f.writelines(kept)
        spec, eqn = os.path.join(work, "y.g"), os.path.join(work, "y.eqn")
        compare(emit_ts, spec)
        given = circuit_check("--emit-ts", emit_ts, spec, eqn)
        alone = circuit_check("--explore", spec, eqn)
        check(given == (0, "4 signals implement their implied values in 41 states\n"),
              "circuit_check with emit_ts: %r" % (given,))
        check(alone == given, "circuit_check --explore: %r" % (alone,))
        with open(eqn) as f:
            text = f.read()
        broken = text.replace("[lo] = (csc1 csc0 ri') + lo csc1;", "[lo] = csc1 csc0 ri';")
        check(broken != text, "the equation of lo to break is not in y.eqn")
        with open(eqn, "w") as f:
            f.write(broken)
        for args in (("--emit-ts", emit_ts), ("--explore",)):
            status, out = circuit_check(*args, spec, eqn)
            check(status == 1 and re.match(r"signal lo is 0 but must be 1 in state s\d+_", out),
                  "circuit_check %s on a broken lo: status %d, %s" % (args[0], status, out))
    for message in failures:
        print(message)
    if failures:
        sys.exit(1)
    print("the explorer agrees with emit_ts on %d STGs and refuses %d"
          % (len(FIXTURES) + len(INLINE) + 1, len(REFUSED)))


if __name__ == "__main__":
    main()

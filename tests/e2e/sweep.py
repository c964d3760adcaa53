#!/usr/bin/env python3
"""Runs fixture STGs through the main roads of the real binary.

Usage: sweep.py BINARY DATA GROUP...
       sweep.py --list

DATA is the tests/data folder. Each GROUP names one way of running the
program (see ROADS); every fixture of FIXTURES runs under it, in a fresh
temporary directory, with a time limit per run. The personalities are links
to BINARY there, and emit_ts is found through them.

Every run must end without "*** INTERNAL ERROR", a crash or a time-out.
Besides:
  - a synthesis road writes its STG with -o and its netlist as EQN, BLIF
    and Verilog. A run that ends with status 0 must have written all four.
    Every non-input signal of the written STG must be a net of that name in
    each netlist file, and tests/e2e/circuit_check.py must accept the EQN
    against the written STG (a netlist it cannot read, status 2, is let
    through);
  - a net road (-csc, -redc, -sm) writes its STG with -o; a run that ends
    with status 0 must have written it, readable by emit_ts; under -sm it
    must be bisimilar to the input (tests/e2e/sg_bisim.py).

EXPECTED_FAILURES lists (fixture, group) pairs that fail today, each with a
one-word reason. They are run and must still fail; a pair that passes is
reported, so that its entry can go. SKIPPED lists pairs that take too long
for the suite.

Exit status 0 when every run behaves as above, 1 otherwise.
"""
import concurrent.futures
import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no cache beside the sources

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import circuit_check  # noqa: E402
import sg_bisim  # noqa: E402

# Small fixtures of the other areas, chosen for the variety of their
# structure: choices, CSC conflicts, toggles, dummies, internal and escaped
# names, non-semi-modular input, sixteen signals (supports past the
# minimiser's truth tables); then the sweep's own (tests/data/sweep).
FIXTURES = [
    "csc/handshake_delay_report/hs.g",
    "netlist/celem_lib_mapped_all_three/celem.g",
    "netlist/chain_all_three/chain.g",
    "netlist/escaped_names/dir/spec.g",
    "decomp/c3_stm_inserts/c3.g",
    "decomp/orc_lib_listing/orc.g",
    "csc/vme_read_write/vme_rw.g",
    "csc/ncsc_alone_turns_nothing_on/vme.g",
    "csc/alternator_one_signal/alt.g",
    "csc/wide_ring_three_equal_codes/ring.g",
    "csc/icsc_limit_keeps_the_candidate/alt3.g",
    "csc/pipeline_has_csc/pipe.g",
    "csc/toggle_irreducible/tff.g",
    "csc/timing_off_keeps_the_conflict/tconf.g",
    "conc/redc_trace/cr.g",
    "logic/and_gate_and_inverted_variant/and.g",
    "logic/input_disables_output_needs_nosi/nsm.g",
    "encoding/assumed_initial_value/tog.g",
    "gate_ts/dump_keeps_dummies_and_toggles/dt.g",
    "sweep/fifo_full.g",
    "sweep/toggle.g",
    "sweep/r1.g",
    "sweep/r2.g",
    "sweep/pipe4.g",
    "sweep/pipe5.g",
    "sweep/pipe6.g",
    "sweep/pipe7.g",
    "sweep/pipe8.g",
]

LIB = "{lib}"  # stands for tests/data/lib/kolvane.lib

# Group name: (options, writes netlists).
ROADS = {
    "cg": (["-cg"], True),
    "gc": (["-gc"], True),
    "lib": (["-lib", LIB], True),
    "tm": (["-lib", LIB, "-tm"], True),
    "stm": (["-stm"], True),
    "csc": (["-csc"], False),
    "sm": (["-sm"], False),
    "redc": (["-redc"], False),
    "nmap0": (["-lib", LIB, "-nmap0"], True),
    "nmap1": (["-lib", LIB, "-nmap1"], True),
    "nmap2": (["-lib", LIB, "-nmap2"], True),
    "nmap3": (["-lib", LIB, "-nmap3"], True),
}

# (fixture, group): reason. Known faults, mended elsewhere; each pair must
# still fail here.
EXPECTED_FAILURES = {
}

# (fixture, group): runs too long for the suite.
SKIPPED = {
}

TIMEOUT = 120  # seconds per run (the sanitizer build is slow)


def short(fixture):
    return os.path.splitext(os.path.basename(fixture))[0]


def signals(path):
    """(inputs, non-inputs) declared by the STG file at path."""
    inputs, others = [], []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == ".inputs":
                inputs += words[1:]
            elif words[0] in (".outputs", ".internal"):
                others += words[1:]
            elif words[0] == ".graph":
                break
    return inputs, others


def eqn_nets(text):
    nets = set()
    for statement in text.split(";"):
        statement = re.sub(r"#[^\n]*", "", statement).strip()
        if "=" not in statement:
            continue
        left, right = statement.split("=", 1)
        left = left.strip()
        if left in ("INORDER", "OUTORDER"):
            nets.update(n[1:-1] if n.startswith("[") and n.endswith("]") else n for n in right.split())
        else:
            nets.add(left[1:-1] if left.startswith("[") and left.endswith("]") else left)
    return nets


def blif_nets(text):
    nets = set()
    text = text.replace("\\\n", " ")
    for line in text.split("\n"):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] in (".inputs", ".outputs", ".names"):
            nets.update(words[1:])
        elif words[0] in (".gate", ".mlatch", ".subckt"):
            nets.update(w.split("=", 1)[1] for w in words[2:] if "=" in w)
        elif words[0] == ".latch":
            nets.update(words[1:3])
    return nets


def verilog_nets(text):
    nets = set()
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    name = r"(\\\S+|[A-Za-z_][A-Za-z0-9_$]*)"
    for decl in re.finditer(r"\b(?:input|output|wire|reg)\b([^;]*);", text):
        for word in re.findall(name, decl.group(1)):
            nets.add(word.lstrip("\\"))
    for port in re.finditer(r"\.\w+\s*\(\s*" + name + r"\s*\)", text):
        nets.add(port.group(1).lstrip("\\"))
    return nets


NETLISTS = (("out.eqn", eqn_nets), ("out.blif", blif_nets), ("out.v", verilog_nets))


def tool(argv, work):
    """(status, standard output and error) of a program run in work."""
    run = subprocess.run(argv, cwd=work, capture_output=True, text=True, timeout=TIMEOUT,
                         env=dict(os.environ, PATH=work + os.pathsep + os.environ.get("PATH", "")))
    return run.returncode, run.stdout + run.stderr


def checker(module, args, work):
    """(status, message) of a checker's main run in this process in work."""
    saved = sys.argv, os.getcwd()
    message = io.StringIO()
    status = 0
    try:
        os.chdir(work)
        sys.argv = [module.__file__] + args
        with contextlib.redirect_stderr(message), contextlib.redirect_stdout(io.StringIO()):
            module.main()
    except SystemExit as end:
        status = end.code if isinstance(end.code, int) else 2
    finally:
        sys.argv = saved[0]
        os.chdir(saved[1])
    return status, message.getvalue()


def check_synthesis(work, status, problems, notes):
    written = [n for n in ("out.g",) + tuple(n for n, _ in NETLISTS) if os.path.exists(os.path.join(work, n))]
    if status == 0 and len(written) < 4:
        problems.append("status 0 but wrote only %s" % (" ".join(written) or "nothing"))
    if "out.g" not in written:
        return
    _, others = signals(os.path.join(work, "out.g"))
    for name, reader in NETLISTS:
        if name not in written:
            continue
        with open(os.path.join(work, name), errors="replace") as f:
            nets = reader(f.read())
        missing = [s for s in others if s not in nets]
        if missing:
            problems.append("%s lacks the net%s %s" % (name, "s" if len(missing) > 1 else "", " ".join(missing)))
    if "out.eqn" in written:
        code, text = checker(circuit_check, ["--emit-ts", "./emit_ts", "out.g", "out.eqn"], work)
        if code == 1:
            problems.append("circuit_check: " + text.strip())
        elif code != 0:
            notes.append("circuit_check cannot read it: " + text.strip().split("\n")[-1])


def check_net(work, group, status, problems):
    if not os.path.exists(os.path.join(work, "out.g")):
        if status == 0:
            problems.append("status 0 but out.g not written")
        return
    if group == "sm":
        # Toggle transitions have no binary code: compare labels alone.
        coded = tool(["./emit_ts", "-bin", "-huge", "in.g"], work)[0] == 0
        code, text = checker(sg_bisim, ["--emit-ts", "./emit_ts"] + ([] if coded else ["--labels"])
                             + ["in.g", "out.g"], work)
    else:
        code, text = tool(["./emit_ts", "-huge", "out.g"], work)
    if code != 0:
        problems.append("written net: " + text.strip().split("\n")[-1])


def run_one(binary, data, fixture, group):
    """The problems of one run, as a list of texts (empty when it is sound),
    the notes on what could not be checked, and the seconds it took."""
    start = time.monotonic()
    notes = []
    try:
        problems = run_checked(binary, data, fixture, group, notes)
    except subprocess.TimeoutExpired as late:
        problems = ["%s: no end within %d s" % (os.path.basename(late.cmd[0]), TIMEOUT)]
    return problems, notes, time.monotonic() - start


def run_checked(binary, data, fixture, group, notes):
    options, synthesis = ROADS[group]
    options = [os.path.join(data, "lib", "kolvane.lib") if o == LIB else o for o in options]
    problems = []
    with tempfile.TemporaryDirectory(prefix="kvn-sweep-") as work:
        shutil.copy(os.path.join(data, fixture), os.path.join(work, "in.g"))
        for personality in ("kolvane", "emit_ts"):
            os.symlink(binary, os.path.join(work, personality))
        argv = ["./kolvane", "-nolog"] + options + ["-o", "out.g"]
        if synthesis:
            argv += ["-eqn", "out.eqn", "-blif", "out.blif", "-vl", "out.v"]
        argv.append("in.g")
        status, text = tool(argv, work)
        if status < 0:
            problems.append("killed by signal %d" % -status)
        for line in text.split("\n"):
            if "*** INTERNAL ERROR" in line:
                problems.append(line.strip())
        if synthesis:
            check_synthesis(work, status, problems, notes)
        else:
            check_net(work, group, status, problems)
    return problems


def main():
    if sys.argv[1:] == ["--list"]:
        print(" ".join(ROADS))
        return
    if len(sys.argv) < 4 or any(g not in ROADS for g in sys.argv[3:]):
        sys.stderr.write(__doc__)
        sys.exit(2)
    binary, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    assert len({short(f) for f in FIXTURES}) == len(FIXTURES), "two fixtures share a name"
    pairs = [(f, g) for g in sys.argv[3:] for f in FIXTURES if (short(f), g) not in SKIPPED]
    jobs = int(os.environ.get("KVN_SWEEP_JOBS", "1"))
    failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        results = pool.map(run_one, [binary] * len(pairs), [data] * len(pairs), *zip(*pairs))
        for (fixture, group), (problems, notes, seconds) in zip(pairs, results):
            key = (short(fixture), group)
            label = "%s %s" % (group, fixture)
            if key in EXPECTED_FAILURES:
                if problems:
                    print("xfail %s (%s): %s" % (label, EXPECTED_FAILURES[key], problems[0]))
                else:
                    print("XPASS %s: passes now; take it off the expected failures" % label)
                    failed += 1
            elif problems:
                print("FAIL  %s:\n      %s" % (label, "\n      ".join(problems)))
                failed += 1
            else:
                print("ok    %s (%.1f s)%s" % (label, seconds, "".join("; " + n for n in notes)))
    print("%d runs, %d unexpected" % (len(pairs), failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

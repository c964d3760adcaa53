"""Reads the state graph of an STG as "PROGRAM [-bin] -huge FILE" prints it.

PROGRAM is emit_ts (or kolvane under that name). read_state_graph returns
the signals of each group (.inputs, .outputs, .internal), the initial
state's name (None when no .marking line names one) and the arcs as
(source, label, target) in the order printed (a deadlocked initial state
has none). A failure to run the
program or to read its output ends the calling script with status 2.
"""
import re
import subprocess
import sys


def fail(code, message):
    sys.stderr.write(message + "\n")
    sys.exit(code)


def read_state_graph(program, path, coded=True):
    argv = [program] + (["-bin"] if coded else []) + ["-huge", path]
    try:
        run = subprocess.run(argv, capture_output=True, text=True)
    except OSError as err:
        fail(2, "cannot run %s: %s" % (program, err.strerror))
    if run.returncode != 0:
        fail(2, "%s failed:\n%s" % (" ".join(argv), run.stderr))
    groups = {".inputs": [], ".outputs": [], ".internal": []}
    arcs, initial, in_graph = [], None, False
    for line in run.stdout.split("\n"):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] in groups:
            groups[words[0]] += words[1:]
        elif words[0] == ".state":
            in_graph = True
        elif words[0] == ".marking":
            found = re.search(r"\{\s*(\S+)\s*\}", line)
            if not found:
                fail(2, "cannot read the initial state of %s: %r" % (path, line))
            initial = found.group(1)
            in_graph = False
        elif words[0].startswith("."):
            in_graph = False
        elif in_graph and len(words) == 3:
            arcs.append(tuple(words))
        elif in_graph and len(words) == 1:
            continue  # a deadlocked initial state, which has no arcs
        elif in_graph:
            fail(2, "cannot read the state graph line %r of %s" % (line, path))
    return groups, initial, arcs

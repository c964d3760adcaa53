#!/usr/bin/env python3
"""Explores the reachable states of an STG explicitly, marking by marking.

Usage: stg_explore.py [-bin] [-huge] SPEC

SPEC is an STG (or a state graph) in astg form. The token game runs from
the initial marking, breadth first; every reachable state gets the binary
code of its signal values, one bit per signal in the order of the .inputs,
.outputs and .internal lines. A signal's initial value follows from the
firings seen along the exploration: a rising transition that fires after
an even number of changes of its signal since the start means 0, after an
odd number 1, and a falling one the reverse (an .initial state line must
agree; a signal that only toggles, or never fires, starts at its declared
value or 0).

read_state_graph (SPEC) returns what state_graph.read_state_graph returns
for "emit_ts -bin -huge SPEC": the signals of each group, the initial
state's name and the arcs (source, label, target). A state is named
"s<N>_<code>" (N its breadth-first number, 0 for the initial state), with
"_csc" behind when another state of the same code differs in the
excitation of some non-input signal. A label is the signal's name and the
sign of the step ("a+", "a-"; a toggle rises where its signal is 0 and
falls where it is 1); a dummy transition is labelled by its name alone.
The program prints that graph in the same form as emit_ts (the flags -bin
and -huge are accepted for that likeness and change nothing).

Only 1-safe nets are explored, without guards, channels, arc weights or
signals with return-to-zero declarations; every place holds at most one
token whatever a .capacity line says (the relation directives, such as
.concurrent or .time, change no state and are passed over). Input outside
that, a place that would receive a second token, a signal whose firings
contradict each other (an inconsistent STG) or input it cannot read end
the program (or the calling script) with a message and status 2.
"""
import array
import os
import re
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from state_graph import fail  # noqa: E402

NAME = r"[A-Za-z_][A-Za-z0-9_.]*"
LABEL = re.compile(r"(%s)(\^[01]|[-+~*?!])?(?:/([+-]?\d+))?$" % NAME)
GRAPH_TOKEN = re.compile(r"\s*(%s(?:\^[01]|[-+~*?!])?(?:/[+-]?\d+)?|[+-]?\d+|\S)" % NAME)
MARK_ENTRY = re.compile(r"\s*(?:<\s*([^\s,<>]+)\s*,\s*([^\s,<>]+)\s*>|([^\s<>{}=,]+))"
                        r"(?:\s*=\s*([+-]?\d+))?")
DECLARATIONS = {".inputs": ".inputs", ".input": ".inputs", ".outputs": ".outputs",
                ".output": ".outputs", ".internal": ".internal", ".dummy": ".dummy",
                ".silent": ".dummy", ".label": ".dummy", ".labels": ".dummy"}
IGNORED = {".capacity", ".concurrent", ".ordered", ".annotate", ".slow", ".slowenv",
           ".implement", ".time", ".process"}


class Net:
    """An STG as read: signals, places, transitions and the initial marking."""

    def __init__(self, path):
        self.path = path
        self.model = None
        self.groups = {".inputs": [], ".outputs": [], ".internal": [], ".dummy": []}
        self.kind = {}            # signal name -> its group
        self.initial_value = {}   # from .initial state
        self.places = []          # names; implicit ones as "<t1,t2>"
        self.place_index = {}     # explicit place name -> index
        self.place_in = []        # per place: the transitions with an arc into it
        self.place_out = []       # per place: the transitions it has an arc to
        self.transitions = []     # (name, sign, index), sign "+", "-", "~" or "" (dummy)
        self.transition_index = {}
        self.pre, self.post = [], []
        self.tokens = {}          # place index -> initial tokens
        self.marking_seen = False
        self.line = 0

    def error(self, message):
        fail(2, "%s: line %d: %s" % (self.path, self.line, message))

    def place(self, name):
        if name not in self.place_index:
            self.place_index[name] = self.new_place(name)
        return self.place_index[name]

    def new_place(self, name):
        self.places.append(name)
        self.place_in.append([])
        self.place_out.append([])
        return len(self.places) - 1

    def label(self, text):
        """(name, sign, index) of a written transition label."""
        found = LABEL.match(text)
        if not found:
            self.error("cannot read the transition %s" % text)
        name, sign, index = found.group(1), found.group(2) or "", found.group(3)
        if sign not in ("", "+", "-", "~"):
            self.error("transition %s: only +, - and ~ transitions are explored" % text)
        if name in self.kind:
            if self.kind[name] == ".dummy":
                if sign:
                    self.error("%s is a dummy signal" % name)
            elif not sign:
                sign = "~"   # a signal's plain name is its toggle
        return name, sign, int(index or 0)

    def transition(self, key):
        if key not in self.transition_index:
            self.transition_index[key] = len(self.transitions)
            self.transitions.append(key)
            self.pre.append([])
            self.post.append([])
        return self.transition_index[key]

    def node(self, text):
        """A .graph node: ("t", transition) or ("p", place)."""
        found = LABEL.match(text)
        if not found:
            self.error("cannot read the node %s" % text)
        name = found.group(1)
        if name in self.kind:
            return "t", self.transition(self.label(text))
        if found.group(2) or found.group(3):
            self.error("signal %s not declared" % name)
        return "p", self.place(name)

    def arc(self, source, target):
        (skind, s), (tkind, t) = source, target
        if skind == "p" and tkind == "p":
            self.error("an arc between two places")
        if skind == "t" and tkind == "t":
            p = self.new_place("<%s,%s>" % (self.show(s), self.show(t)))
            self.connect_tp(s, p)
            self.connect_pt(p, t)
        elif skind == "t":
            self.connect_tp(s, t)
        else:
            self.connect_pt(s, t)

    def connect_tp(self, t, p):
        if p in self.post[t]:
            self.error("more than one arc from %s to %s" % (self.show(t), self.places[p]))
        self.post[t].append(p)
        self.place_in[p].append(t)

    def connect_pt(self, p, t):
        if p in self.pre[t]:
            self.error("more than one arc from %s to %s" % (self.places[p], self.show(t)))
        self.pre[t].append(p)
        self.place_out[p].append(t)

    def show(self, t):
        name, sign, index = self.transitions[t]
        return name + sign + ("/%d" % index if index else "")

    def mark(self, place, count):
        if place in self.tokens:
            self.error("initial marking for %s defined twice" % self.places[place])
        if count < 0 or count > 1:
            self.error("%d tokens in %s: only 1-safe nets are explored"
                       % (count, self.places[place]))
        self.tokens[place] = count

    def implicit(self, first, second):
        keys = []
        for text in (first, second):
            key = self.label(text)
            if key[0] not in self.kind:
                self.error("transition %s does not exist" % text)
            keys.append(key)
        for p in range(len(self.places)):
            ins, outs = self.place_in[p], self.place_out[p]
            if (len(ins) == 1 and len(outs) == 1 and self.transitions[ins[0]] == keys[0]
                    and self.transitions[outs[0]] == keys[1]):
                return p
        self.error("edge <%s,%s> does not exist" % (first, second))


def read_net(path):
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError as err:
        fail(2, "cannot read %s: %s" % (path, err.strerror))
    net = Net(path)
    if "\r" in text:
        fail(2, "%s: carriage returns are not read" % path)
    mode, ended = None, False
    # A backslash before a newline continues the line; counting the lines
    # of the file keeps the messages' line numbers right.
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        net.line = i + 1
        line = lines[i]
        while line.endswith("\\") and i + 1 < len(lines):
            i += 1
            line = line[:-1] + " " + lines[i]
        i += 1
        line = line.split("#", 1)[0]
        words = line.split()
        if not words:
            continue
        head = words[0]
        if head.startswith("."):
            mode = None
            if head == ".end":
                ended = i < len(lines) or line != ".end"  # a blank or newline follows
                break
            if head in (".model", ".name"):
                net.model = words[1] if len(words) > 1 else None
            elif head in DECLARATIONS:
                for name in words[1:]:
                    if not re.fullmatch(NAME, name):
                        net.error("signal declaration %s: only plain names are explored" % name)
                    if name in net.kind:
                        net.error("symbol %s already declared" % name)
                    net.kind[name] = DECLARATIONS[head]
                    net.groups[DECLARATIONS[head]].append(name)
            elif head == ".initial" and len(words) > 1 and words[1] == "state":
                for word in " ".join(words[2:]).replace("!", " !").split():
                    value = 0 if word.startswith("!") else 1
                    name = word.lstrip("!")
                    if not name:
                        continue
                    if name not in net.kind or net.kind[name] == ".dummy":
                        net.error("initial value for %s, which is no signal" % name)
                    net.initial_value[name] = value
            elif head == ".graph":
                mode = "graph"
            elif head == ".state" and len(words) > 1 and words[1] == "graph":
                mode = "state graph"
            elif head == ".marking":
                read_marking(net, line)
            elif head in IGNORED:
                pass
            else:
                net.error("directive %s is not explored" % head)
            continue
        if mode == "graph":
            read_graph_line(net, line)
        elif mode == "state graph":
            read_state_line(net, words)
        else:
            net.error("cannot read %r" % line.strip())
    if not ended:
        net.error("no .end line followed by a newline")
    if not net.marking_seen:
        fail(2, "%s: no initial marking has been defined" % path)
    return net


def read_graph_line(net, line):
    tokens = GRAPH_TOKEN.findall(line)
    if "?" in tokens or any("?" in t or "!" in t for t in tokens):
        net.error("guards and channel transitions are not explored")
    source, k = net.node(tokens[0]), 1
    while k < len(tokens):
        target = net.node(tokens[k])
        k += 1
        if k < len(tokens) and tokens[k] == "(":
            if tokens[k + 1:k + 3] != ["1", ")"]:
                net.error("arc weights other than 1 are not explored")
            k += 3
        net.arc(source, target)


def read_state_line(net, words):
    """state label state label state ...: every arc is a transition of its own."""
    if len(words) % 2 == 0:
        net.error("a state graph line must alternate states and labels")
    for word in words[0::2]:
        if word in net.kind:
            net.error("multiple definitions for %s" % word)
    source = net.place(words[0])
    for k in range(1, len(words), 2):
        if "/" in words[k]:
            net.error("/ not allowed in state graphs")
        name, sign, _ = net.label(words[k])
        if name not in net.kind:
            net.error("signal %s undefined" % name)
        t = net.transition((name, sign, len(net.transitions)))
        target = net.place(words[k + 1])
        net.connect_pt(source, t)
        net.connect_tp(t, target)
        source = target


def read_marking(net, line):
    found = re.search(r"\{(.*)\}", line)
    if not found:
        net.error("cannot read the marking")
    body, at = found.group(1), 0
    while body[at:].strip():
        entry = MARK_ENTRY.match(body, at)
        if not entry:
            net.error("cannot read the marking at %r" % body[at:].strip())
        at = entry.end()
        count = int(entry.group(4)) if entry.group(4) is not None else 1
        net.marking_seen = True
        if entry.group(3) is not None:
            name = entry.group(3)
            if name not in net.place_index:
                net.error("place %s not declared" % name)
            net.mark(net.place_index[name], count)
        else:
            net.mark(net.implicit(entry.group(1), entry.group(2)), count)


class StateGraph:
    """The reachable states of a net and their arcs, in compact form."""

    def __init__(self, net):
        self.net = net
        self.order = net.groups[".inputs"] + net.groups[".outputs"] + net.groups[".internal"]
        self.bit = {s: i for i, s in enumerate(self.order)}
        self.explore()
        self.encode()

    def explore(self):
        net = self.net
        count = len(net.places)
        pre = [sum(1 << p for p in ps) for ps in net.pre]
        post = [sum(1 << p for p in ps) for ps in net.post]
        flip = [1 << self.bit[name] if name in self.bit else 0 for name, _, _ in net.transitions]
        self.flip = flip
        # The transitions enabled by a marking: one table per byte of the
        # marking gives the transitions whose input places in that byte
        # are all marked; their conjunction is the answer.
        every = (1 << len(net.transitions)) - 1
        tables = []
        for shift in range(0, count, 8):
            if not any((m >> shift) & 255 for m in pre):
                continue
            table = []
            for byte in range(256):
                enabled = 0
                for t, m in enumerate(pre):
                    if (m >> shift) & 255 & ~byte == 0:
                        enabled |= 1 << t
                table.append(enabled)
            tables.append((shift, table))
        initial = sum(1 << p for p, n in net.tokens.items() if n)
        keys, number = [initial], {initial: 0}
        source, event, target = array.array("l"), array.array("l"), array.array("l")
        seen = [0] * len(net.transitions)  # bit 0/1: fired with an even/odd count of flips
        mask = (1 << count) - 1
        i = 0
        while i < len(keys):
            key = keys[i]
            marking = key & mask
            flips = key >> count
            enabled = every
            for shift, table in tables:
                enabled &= table[(marking >> shift) & 255]
            while enabled:
                low = enabled & -enabled
                enabled ^= low
                t = low.bit_length() - 1
                rest = marking & ~pre[t]
                if rest & post[t]:
                    self.unsafe(len(keys), t, rest & post[t])
                seen[t] |= 2 if flips & flip[t] else 1
                new = (rest | post[t]) | ((flips ^ flip[t]) << count)
                j = number.get(new)
                if j is None:
                    j = number[new] = len(keys)
                    keys.append(new)
                source.append(i)
                event.append(t)
                target.append(j)
            i += 1
        self.keys, self.count = keys, count
        self.source, self.event, self.target = source, event, target
        self.seen = seen

    def unsafe(self, found, t, twice):
        place = self.net.places[twice.bit_length() - 1]
        fail(2, "%s: place %s would get a second token when %s fires "
             "(%d states found so far): only 1-safe nets are explored"
             % (self.net.path, place, self.net.show(t), found))

    def encode(self):
        """The initial value of every signal, from the parity of its firings."""
        net = self.net
        need = {}
        for t, (name, sign, _) in enumerate(net.transitions):
            if sign not in ("+", "-"):
                continue
            for parity in (0, 1):
                if self.seen[t] & (1 << parity):
                    need.setdefault(name, set()).add(parity if sign == "+" else 1 - parity)
        value = 0
        for name in self.order:
            values = need.get(name, set())
            if name in net.initial_value:
                values = values | {net.initial_value[name]}
            if len(values) > 1:
                fail(2, "%s: the STG is inconsistent: signal %s rises from 1 or falls from 0 "
                     "in some reachable state" % (net.path, name))
            if values.pop() if values else 0:
                value |= 1 << self.bit[name]
        self.initial = value

    def code(self, state):
        """The signal values of a state as an int, bit i for signal i."""
        return self.initial ^ (self.keys[state] >> self.count)

    def names(self):
        """The state names, with the CSC mark where it applies."""
        n = len(self.order)
        inputs = set(self.net.groups[".inputs"])
        outputs = sum(1 << i for i, name in enumerate(self.order) if name not in inputs)
        excited = [0] * len(self.keys)
        for s, t in zip(self.source, self.event):
            excited[s] |= self.flip[t] & outputs
        codes = [self.code(s) for s in range(len(self.keys))]
        first, mixed = {}, set()
        for c, e in zip(codes, excited):
            if first.setdefault(c, e) != e:
                mixed.add(c)
        names = []
        for s, c in enumerate(codes):
            text = format(c, "0%db" % n)[::-1] if n else ""
            names.append("s%d_%s%s" % (s, text, "_csc" if c in mixed else ""))
        return names

    def labels(self):
        """The label of every arc."""
        out = []
        for s, t in zip(self.source, self.event):
            name, sign, _ = self.net.transitions[t]
            if sign == "~":
                sign = "-" if self.code(s) & self.flip[t] else "+"
            out.append(name + sign)
        return out


def explore(path):
    """The StateGraph of the STG in the file at path."""
    return StateGraph(read_net(path))


def read_state_graph(path):
    """(groups, initial state's name, arcs), as state_graph.read_state_graph
    returns them for "emit_ts -bin -huge path"."""
    graph = explore(path)
    names = graph.names()
    groups = {g: list(graph.net.groups[g]) for g in (".inputs", ".outputs", ".internal")}
    arcs = [(names[s], label, names[t])
            for s, label, t in zip(graph.source, graph.labels(), graph.target)]
    return groups, names[0], arcs


def main():
    args = [a for a in sys.argv[1:] if a not in ("-bin", "-huge")]
    if len(args) != 1 or args[0].startswith("-"):
        fail(2, __doc__)
    graph = explore(args[0])
    names = graph.names()
    out = [".model %s\n" % (graph.net.model or "no_name")]
    for group in (".inputs", ".outputs", ".internal", ".dummy"):
        if graph.net.groups[group]:
            out.append("%s  %s\n" % (group, " ".join(graph.net.groups[group])))
    out.append(".state graph # %d states\n" % len(names))
    for s, label, t in zip(graph.source, graph.labels(), graph.target):
        out.append("%s %s %s\n" % (names[s], label, names[t]))
    if not len(graph.source) or graph.source[0] != 0:
        out.append(names[0] + "\n")  # a deadlocked initial state
    out.append(".marking {%s}\n.end\n" % names[0])
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()

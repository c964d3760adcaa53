#!/usr/bin/env python3
"""Checks that an EQN file and a BLIF file written for one unmapped network
compute the same functions.

Usage: eqn_blif_check.py FILE.blif FILE.eqn

Every assignment of the INORDER names is simulated. An equation "[s] = ..."
must equal the driver of the BLIF latch whose output is s (compared without
a final "_" or "_next", as the EQN writer names it); every other equation
"n = ..." must equal the BLIF node n. Nodes that an equation reads besides
the INORDER names take their values from the BLIF file. The BLIF file may hold only ".names"
tables (no ".gate" or ".mlatch"). Exit status 0 when everything agrees, 1
with a message naming the first disagreement, 2 on a file it cannot read.
"""
import itertools
import re
import sys


def base(name):
    if len(name) > 1 and name.endswith("_"):
        return name[:-1]
    if len(name) > 5 and name.endswith("_next"):
        return name[:-5]
    return name


def fail(code, message):
    sys.stderr.write(message + "\n")
    sys.exit(code)


def read_blif(path):
    tables, latches, inputs = {}, {}, []
    current = None
    with open(path) as f:
        lines = f.read().split("\n")
    for line in lines:
        line = line.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        words = line.split()
        if words[0] == ".inputs":
            inputs += words[1:]
        elif words[0] == ".latch":
            latches[words[2]] = words[1]
        elif words[0] == ".names":
            current = (words[1:-1], [])
            tables[words[-1]] = current
        elif words[0] in (".gate", ".mlatch"):
            fail(2, "mapped BLIF is not supported: " + line)
        elif words[0].startswith("."):
            current = None
        elif current is not None:
            cube, value = (words[0], words[1]) if len(words) == 2 else ("", words[0])
            if value != "1":
                fail(2, "only on-set rows are supported: " + line)
            current[1].append(cube)
    return tables, latches, inputs


def blif_value(name, tables, values, seen=()):
    if name in values:
        return values[name]
    if name not in tables or name in seen:
        fail(1, "BLIF signal %s has no driver" % name)
    fanins, rows = tables[name]
    ins = [blif_value(x, tables, values, seen + (name,)) for x in fanins]
    return any(all(c == "-" or int(c) == v for c, v in zip(row, ins)) for row in rows)


class Signals:
    """The values of the inputs, and of any other node through BLIF."""

    def __init__(self, values, tables):
        self.values, self.tables = values, tables

    def __getitem__(self, name):
        return blif_value(name, self.tables, self.values)


TOKEN = re.compile(r"\s*(\+|\(|\)|'|~|-0-|-1-|[^\s()+'~]+)")


def tokens(text):
    pos, out = 0, []
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            fail(2, "cannot read the expression %r" % text)
        out.append(m.group(1))
        pos = m.end()
    return out


class Parser:
    def __init__(self, toks):
        self.toks, self.pos = toks, 0

    def peek(self):
        return self.toks[self.pos] if self.pos < len(self.toks) else None

    def take(self):
        self.pos += 1
        return self.toks[self.pos - 1]

    def sum(self):
        terms = [self.product()]
        while self.peek() == "+":
            self.take()
            terms.append(self.product())
        return lambda v: any(t(v) for t in terms)

    def product(self):
        factors = []
        while self.peek() not in (None, "+", ")"):
            factors.append(self.factor())
        return lambda v: all(f(v) for f in factors)

    def factor(self):
        tok = self.take()
        if tok == "~":
            inner = self.factor()
            node = lambda v: not inner(v)
        elif tok == "(":
            node = self.sum()
            if self.take() != ")":
                fail(2, "unbalanced parentheses")
        elif tok in ("-0-", "-1-"):
            const = tok == "-1-"
            node = lambda v: const
        else:
            node = lambda v, name=tok: v[name]
        while self.peek() == "'":
            self.take()
            node = (lambda inner: lambda v: not inner(v))(node)
        return node


def read_eqn(path):
    inorder, equations = [], []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            left, _, right = line.partition("=")
            left, right = left.strip(), right.strip().rstrip(";").strip()
            if left == "INORDER":
                inorder = right.split()
            elif left == "OUTORDER":
                continue
            else:
                parser = Parser(tokens(right))
                equations.append((left, parser.sum()))
    return inorder, equations


def main():
    if len(sys.argv) != 3:
        fail(2, __doc__)
    tables, latches, _ = read_blif(sys.argv[1])
    inorder, equations = read_eqn(sys.argv[2])
    latch_by_base = {base(out): inp for out, inp in latches.items()}
    targets = []
    for left, expr in equations:
        # "[s]" is a fed-back signal; a generated node name "[n]" is not.
        if left.startswith("[") and left.endswith("]") and left[1:-1] in latch_by_base:
            targets.append((left, expr, latch_by_base[left[1:-1]]))
        elif left in tables:
            targets.append((left, expr, left))
        else:
            fail(1, "EQN equation %s has no BLIF counterpart" % left)
    for bits in itertools.product((False, True), repeat=len(inorder)):
        values = dict(zip(inorder, bits))
        # An equation may read another node: its value comes from the BLIF
        # file, whose own equation is checked in turn.
        env = Signals(values, tables)
        for left, expr, target in targets:
            if expr(env) != blif_value(target, tables, values):
                fail(1, "%s differs from BLIF %s under %s" % (left, target, values))
    print("EQN and BLIF agree on %d equations over %d inputs" % (len(equations), len(inorder)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzing targets under fuzz/corpus/.

astg_reader: every .g file of fuzz/seeds/, tests/data/ and examples/, each
behind a few option bytes (see astg_reader_fuzz.cpp: 0x00 none, 0x01 -2ph,
0x02 -4ph, 0x48 -sis with debug level 2, 0x10 a transformation, 0x20 the
plot_net reading).
options: the arguments of every end-to-end case's cmd file (after the
personality name) and a few hand-written command lines, joined by NUL.
genlib_reader: every .genlib and .lib file of fuzz/seeds/ and tests/data/.
"""
import glob
import hashlib
import os
import shlex

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus")
READER_FLAGS = [0x00, 0x01, 0x02, 0x48, 0x10, 0x20]
COMMAND_LINES = [
    "-h", "-v", "-copyright", "-d2 -o out.g -log x.log in.g", "-nolog -no -ip -dead -sis in.g",
    "-all -sat -min -opt -hide a,b,,c -hide d -bisim -mints -noec -keep -p -check",
    "-uc -fc -euc -efc -er -sm -acm acm -tog -untog", "-2ph -4ph -redc -redz -redn1 -redn2 -noise",
    "-csc3 -tcsc -acsc -trcsc -icsc -keepinternal -cg -gc -gcm -gcmodel 1:2:0.5::3 -mc -io -nosi",
    "-ncsc7 -tm2 -stm -tm_ratio.5 -nmap3 -eqn - -blif b -vl v -rst0 -rst1 -lib - -selckt",
    "-latch CDRS -nolatch -lit1 -lut0 -topt -atopt -avg -cgd -algd9 -mcd -boold2 -ed",
    "-s1 -rc -cl5 -nice_csc -fr0 -cw0.25 -redfr -trflat0 -boolmin3 -noreord -reord7 -notog",
    "-codegen code -ver -eqn - -o -", "-err -", "-err", "-s0", "-reord0", "-boolmin", "-cw2",
    "-tm_ratio2", "-gcmodel 0::::", "-slowenv", "-timed", "-seq", "-", "a b", "-lib -", "-tog -untog",
]


def write(directory, data):
    os.makedirs(directory, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    files = sorted(glob.glob(os.path.join(ROOT, "fuzz", "seeds", "*.g")) +
                   glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.g"), recursive=True) +
                   glob.glob(os.path.join(ROOT, "examples", "*.g")))
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            text = f.read()
        if len(text) > 16384:
            continue
        for flags in READER_FLAGS:
            write(os.path.join(OUT, "astg_reader"), bytes([flags]) + text)
    lines = list(COMMAND_LINES)
    for cmd in sorted(glob.glob(os.path.join(ROOT, "tests", "data", "*", "*", "cmd"))):
        with open(cmd) as f:
            words = shlex.split(f.read())
        if words:
            lines.append(shlex.join(words[1:]))
    for line in lines:
        write(os.path.join(OUT, "options"), b"\0".join(w.encode() for w in shlex.split(line)))
    libraries = sorted(glob.glob(os.path.join(ROOT, "fuzz", "seeds", "*.genlib")) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.genlib"), recursive=True) +
                       glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.lib"), recursive=True))
    for path in libraries:
        if os.path.isfile(path):
            with open(path, "rb") as f:
                write(os.path.join(OUT, "genlib_reader"), f.read())


if __name__ == "__main__":
    main()

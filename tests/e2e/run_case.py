#!/usr/bin/env python3
"""Runs one end-to-end case against the real binary.

A case is a folder holding:
  cmd              one line: the personality name, then the arguments (shell words)
  stdin            optional: bytes fed to standard input (otherwise it is empty)
  env              optional: NAME=VALUE lines added to the environment; {{data}}
                   in a value stands for the tests/data folder (where the
                   shared default library lib/kolvane.lib lives)
  expected/stdout  expected standard output (missing file = must be empty)
  expected/stderr  expected standard error (missing file = must be empty)
  expected/status  expected exit status (missing file = 0)
  expected/files/  files the run must leave in its directory, byte for byte
  expected/absent  optional: names of files the run must not leave
  check            optional: a bash script run in the same directory after the
                   binary (with the binary's directory first on PATH, so
                   ./NAME and the other personalities are at hand); it must
                   exit with status 0. It hands written files to the real tools
                   that read them (berkeley-abc, iverilog, yosys, dot) or
                   checks properties that exact bytes cannot pin. The
                   variable KVN_E2E names the folder of this script, where
                   the shared checkers (abc_read_blif.sh, verilog_check.sh,
                   eqn_blif_check.py) live.
A line of an expected file written as {{re:PATTERN}} matches any line that
PATTERN (a Python regular expression) matches whole: for the lines that carry
a date, a host name or a processor time. Every other byte must be equal.
Every other file of the case is copied into a fresh temporary directory,
where the binary runs as ./NAME, NAME being the first word of cmd (a link
to the binary made there).
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def matches(want, got):
    """Exact bytes, except that {{re:...}} lines match by pattern."""
    if want == got:
        return True
    if b"{{re:" not in want:
        return False
    want_lines, got_lines = want.split(b"\n"), got.split(b"\n")
    if len(want_lines) != len(got_lines):
        return False
    for w, g in zip(want_lines, got_lines):
        if w.startswith(b"{{re:") and w.endswith(b"}}"):
            if re.fullmatch(w[5:-2], g) is None:
                return False
        elif w != g:
            return False
    return True


def show(label, want, got):
    sys.stdout.write(f"--- {label}: expected ---\n{want.decode(errors='replace')}\n"
                     f"--- {label}: got ---\n{got.decode(errors='replace')}\n")


def main():
    binary, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    words = shlex.split(read(os.path.join(case, "cmd")).decode())
    expected = os.path.join(case, "expected")
    ok = True
    with tempfile.TemporaryDirectory(prefix="kvn-e2e-") as work:
        for name in os.listdir(case):
            if name in ("cmd", "stdin", "env", "expected", "check"):
                continue
            src = os.path.join(case, name)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(work, name))
            else:
                shutil.copy(src, work)
        os.symlink(binary, os.path.join(work, words[0]))
        env = {k: v for k, v in os.environ.items() if k != "KOLVANE_LIB_PATH"}
        data = os.path.dirname(os.path.dirname(os.path.abspath(case)))
        for line in read(os.path.join(case, "env")).decode().splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                env[k] = v.replace("{{data}}", data)
        argv = ["./" + words[0]] + words[1:]
        proc = subprocess.run(argv, cwd=work, env=env, input=read(os.path.join(case, "stdin")),
                              capture_output=True, timeout=300)
        for label, got in (("stdout", proc.stdout), ("stderr", proc.stderr)):
            want = read(os.path.join(expected, label))
            if not matches(want, got):
                show(label, want, got)
                ok = False
        want_status = int(read(os.path.join(expected, "status"), b"0").strip() or b"0")
        if proc.returncode != want_status:
            print(f"--- status: expected {want_status}, got {proc.returncode}")
            ok = False
        files = os.path.join(expected, "files")
        if os.path.isdir(files):
            for name in sorted(os.listdir(files)):
                got_path = os.path.join(work, name)
                if not os.path.exists(got_path):
                    print(f"--- file {name}: not written")
                    ok = False
                    continue
                want, got = read(os.path.join(files, name)), read(got_path)
                if not matches(want, got):
                    show("file " + name, want, got)
                    ok = False
        for name in read(os.path.join(expected, "absent")).decode().split():
            if os.path.exists(os.path.join(work, name)):
                print(f"--- file {name}: written but should not be")
                ok = False
        check = os.path.join(case, "check")
        if os.path.exists(check):
            for other in ("kolvane", "plot_net", "emit_ts", "gate_ts"):
                link = os.path.join(work, other)
                if not os.path.lexists(link):
                    os.symlink(binary, link)
            check_env = dict(env)
            check_env["PATH"] = os.path.dirname(binary) + os.pathsep + env.get("PATH", "")
            check_env["KVN_E2E"] = os.path.dirname(os.path.abspath(__file__))
            result = subprocess.run(["bash", check], cwd=work, env=check_env,
                                    capture_output=True, timeout=300)
            if result.returncode != 0:
                print(f"--- check: exit status {result.returncode}")
                sys.stdout.write(result.stdout.decode(errors="replace"))
                sys.stdout.write(result.stderr.decode(errors="replace"))
                ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs shell case files against vezu and, for cases marked portable,
against dash as well.

A case file holds cases in this form:

    #### name of the case
    script lines ...
    ## stdout: one line            (or ## STDOUT: ... ## END)
    ## stderr: one line            (or ## STDERR: ... ## END)
    ## status: 3                   (0 when not given)
    ## drives: C=/;D=d             (the drive map; C=/ when not given)
    ## portable                    (also run by dash, translated)

Each case runs as a script file in a directory of its own, with HOME there,
TMPDIR a fresh temporary root and a timeout.  A relative host path in the
drive map is a directory made below HOME for the case.  The folder of the
shell comes first in PATH, so a case may start `vezu` afresh (to see its
start-up files read).  After every case the
temporary root must be empty.  The portable cases are translated for dash
("%" escapes to backslashes, the backslash suffix operators to "%") and
must give the same output and status there; the error texts stated are
this shell's own, so dash's are not compared.

Usage: run_cases.py VEZU [--dash DASH] [--timeout SECONDS] FILE...
The last line printed is "N passed, N failed".
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from translate import translate_script  # noqa: E402


class Case:
    def __init__(self, name, file, line):
        self.name = name
        self.file = file
        self.line = line
        self.script = []
        self.stdout = None
        self.stderr = None
        self.status = 0
        self.portable = False
        self.drives = "C=/"


def parse_cases(path):
    cases = []
    current = None
    block = None  # ("stdout" | "stderr", lines) while inside ## STDOUT: ... ## END
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if block is not None:
            if line == "## END":
                setattr(current, block[0], "".join(s + "\n" for s in block[1]))
                block = None
            else:
                block[1].append(line)
            continue
        if line.startswith("#### "):
            current = Case(line[5:].strip(), path, number)
            cases.append(current)
            continue
        if current is None:
            continue
        if line.startswith("## "):
            directive = line[3:]
            key, _, value = directive.partition(":")
            key = key.strip()
            if key in ("STDOUT", "STDERR") and not value.strip():
                block = (key.lower(), [])
            elif key in ("stdout", "stderr"):
                setattr(current, key, value[1:] + "\n" if value.startswith(" ") else value + "\n")
            elif key == "status":
                current.status = int(value.strip())
            elif key == "portable":
                current.portable = True
            elif key == "drives":
                current.drives = value.strip()
            else:
                raise SystemExit("%s:%d: unknown directive %r" % (path, number, line))
            continue
        current.script.append(line)
    if block is not None:
        raise SystemExit("%s: ## %s block without ## END" % (path, block[0].upper()))
    return cases


def leftovers(root):
    found = []
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(base, name), root))
    return found


def drive_map(drives, home):
    """DRIVES with its relative host paths made as directories below HOME."""
    entries = []
    for entry in drives.split(";"):
        letter, _, target = entry.partition("=")
        if target and not target.startswith("/"):
            target = os.path.join(home, target)
            os.makedirs(target, exist_ok=True)
        entries.append(letter + "=" + target)
    return ";".join(entries)


def run_one(shell, script, timeout, drives="C=/"):
    """Runs SCRIPT with SHELL in a fresh directory; (stdout, stderr, status, left)."""
    work = tempfile.mkdtemp(prefix="qv-case-")
    temp_root = os.path.join(work, "tmp")
    home = os.path.join(work, "home")
    os.mkdir(temp_root)
    os.mkdir(home)
    path = os.path.join(home, "case.sh")
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(script)
    shell_folder = os.path.dirname(os.path.abspath(shell)) if os.sep in shell else None
    search = os.environ.get("PATH", "/usr/bin:/bin")
    env = {
        "PATH": shell_folder + os.pathsep + search if shell_folder else search,
        "HOME": home,
        "TMPDIR": temp_root,
        "LANG": "C.UTF-8",
        "TZ": "UTC",
        "QVDRIVES": drive_map(drives, home),
    }
    try:
        done = subprocess.run([shell, "case.sh"], cwd=home, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        status = done.returncode if done.returncode >= 0 else 128 - done.returncode  # ended by a signal
        result = (done.stdout.decode("utf-8", "surrogateescape"), done.stderr.decode("utf-8", "surrogateescape"),
                  status, leftovers(temp_root))
    except subprocess.TimeoutExpired:
        result = (None, None, None, leftovers(temp_root))
    shutil.rmtree(work, ignore_errors=True)
    return result


def check(case, label, outcome):
    """The reasons OUTCOME does not meet CASE's expectations."""
    stdout, stderr, status, left = outcome
    if stdout is None:
        return ["%s: timed out" % label]
    problems = []
    if case.stdout is not None and stdout != case.stdout:
        problems.append("%s: stdout %r, expected %r" % (label, stdout, case.stdout))
    if case.stderr is not None and stderr != case.stderr and label == "vezu":
        problems.append("%s: stderr %r, expected %r" % (label, stderr, case.stderr))
    if status != case.status:
        problems.append("%s: status %d, expected %d (stderr %r)" % (label, status, case.status, stderr))
    if left and label == "vezu":
        problems.append("%s: left in the temporary root: %s" % (label, ", ".join(left)))
    return problems


def main(argv):
    args = argv[1:]
    if not args:
        print(__doc__)
        return 2
    vezu = args.pop(0)
    dash = shutil.which("dash")
    timeout = 10.0
    files = []
    while args:
        a = args.pop(0)
        if a == "--dash":
            dash = args.pop(0)
        elif a == "--timeout":
            timeout = float(args.pop(0))
        else:
            files.append(a)
    passed = failed = 0
    for path in files:
        for case in parse_cases(path):
            script = "\n".join(case.script) + "\n"
            problems = check(case, "vezu", run_one(vezu, script, timeout, case.drives))
            if case.portable:
                if dash:
                    problems += check(case, "dash", run_one(dash, translate_script(script), timeout))
                else:
                    problems.append("dash: not installed")
            if problems:
                failed += 1
                print("FAIL %s:%d: %s" % (os.path.basename(path), case.line, case.name))
                for p in problems:
                    print("    " + p)
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

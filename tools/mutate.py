#!/usr/bin/env python3
"""Mutation testing: which behaviours of the code does no test pin?

Each mutant is one small change to one line of a source file, the kind of
slip a person makes: a comparison turned (< to <=, == to !=), an operator
swapped (+ to -, && to ||), a constant off by one, true for false, a
statement left out. For each, the script builds the tests in a copy of the
tree, runs them, and counts the mutant killed when a test fails (or hangs),
survived when all pass, stillborn when it does not build. A survivor is a
behaviour no test checks: either a test is missing, or the change makes no
difference (an equivalent mutant), which a person decides and writes down
in tools/mutants-equivalent.txt with the reason.

    tools/mutate.py [--work DIR] [--only TEXT] [--list] [FILE...]

FILE defaults to the reader's and the command's own sources (d88/ and
cutter/), but for the reader's Windows and browser halves, which the tests
here do not build. --list prints the mutants without running them; --only runs the
mutants whose description contains TEXT. The copy of the tree and its build
live in DIR (default build-mutate/), so the work tree is never touched. The
score is killed / (killed + survived), equivalents left out, per file and
in all; the survivors are listed with their place, for a test to be written.
Takes about half a minute a mutant on two cores.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCES = ["d88", "cutter"]
EQUIVALENTS = os.path.join(ROOT, "tools", "mutants-equivalent.txt")
TESTS = "^(d88_image|cutter_unit|cutter_e2e)$"
TEST_TARGETS = ["d88cut", "d88_image_test", "cutter_unit_test", "cutter_test"]
TEST_SECONDS = 300

# (pattern, replacement, name): each match on a line is a mutant of its own.
# The patterns leave out what a compiler would refuse at once (templates'
# angle brackets, the arrow, shifts) as far as a line's text tells.
OPERATORS = [
    (r"(?<![<>=!-])<(?![<=])(?=\s)", "<=", "< to <="),
    (r"(?<![<>])<=", "<", "<= to <"),
    (r"(?<![<>=-])>(?![>=])(?=\s)", ">=", "> to >="),
    (r"(?<![<>])>=", ">", ">= to >"),
    (r"==", "!=", "== to !="),
    (r"!=", "==", "!= to =="),
    (r"&&", "||", "&& to ||"),
    (r"\|\|", "&&", "|| to &&"),
    (r"(?<=\s)\+(?=\s)", "-", "+ to -"),
    (r"(?<=\s)-(?=\s)", "+", "- to +"),
    (r"\+\+", "--", "++ to --"),
    (r"(?<=\s)\*(?=\s)", "/", "* to /"),
    (r"\btrue\b", "false", "true to false"),
    (r"\bfalse\b", "true", "false to true"),
    (r"(?<![\w.])(0x[0-9A-Fa-f]+|\d+)(?![\w.'])", None, "constant + 1"),
    (r"!(?!=)", "", "! left out"),
]

STATEMENT = re.compile(r"^\s+(?!return\b|if\b|for\b|while\b|switch\b|case\b|default\b|break\b|continue\b|"
                       r"else\b|do\b|const\b|static\b|constexpr\b|using\b|std::u?int|int\b|bool\b|char\b|"
                       r"auto\b|unsigned\b|long\b|struct\b|class\b|#)[^;{}]*\);\s*$")


def code_part(line):
    """The line without its comment and with string and character literals
    blanked out, so that mutants land in code only."""
    out = []
    i = 0
    while i < len(line):
        ch = line[i]
        if line.startswith("//", i):
            break
        if ch in "\"'":
            quote = ch
            out.append(" ")
            i += 1
            while i < len(line) and line[i] != quote:
                i += 2 if line[i] == "\\" else 1
                out.append(" ")
            out.append(" ")
            i += 1
            continue
        out.append(ch)
        i += 1
    return "".join(out).ljust(len(line))[:len(line)]


def mutants_of(path):
    """Every mutant of the file at `path` (relative to ROOT), in order."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    in_block = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if in_block:
            in_block = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if stripped.startswith("#") or stripped.startswith("//") or not stripped:
            continue
        code = code_part(line)
        for pattern, replacement, name in OPERATORS:
            for match in re.finditer(pattern, code):
                if replacement is None:
                    literal = match.group(1)
                    value = int(literal, 16) if literal.lower().startswith("0x") else int(literal)
                    new = hex(value + 1) if literal.lower().startswith("0x") else str(value + 1)
                else:
                    new = replacement
                mutated = line[:match.start()] + new + line[match.end():]
                found.append((path, number, name, line, mutated))
        if STATEMENT.match(code):
            found.append((path, number, "statement left out", line, ""))
    return found


def describe(mutant):
    path, number, name, _, mutated = mutant
    return f"{path}:{number}: {name}: {mutated.strip() or '(line left out)'}"


def equivalents():
    """Mutants a person judged equivalent: 'path:line: operator: mutated line  # why'."""
    known = set()
    if os.path.exists(EQUIVALENTS):
        with open(EQUIVALENTS, encoding="utf-8") as f:
            for entry in f:
                entry = entry.split("  # ")[0].strip()
                if entry and not entry.startswith("#"):
                    known.add(entry)
    return known


def run(command, cwd, timeout=None):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout).returncode


def prepare(work):
    """A copy of the tree's sources in work/src and a build of them in work/build."""
    source = os.path.join(work, "src")
    build = os.path.join(work, "build")
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=ROOT, check=True,
                           stdout=subprocess.PIPE, text=True).stdout.split()
    for name in files:
        if name.startswith(("build", "dist/")) or not os.path.isfile(os.path.join(ROOT, name)):
            continue
        target = os.path.join(source, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), target)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DD88CUT_REQUIRE_TESTS=ON",
             "-DD88CUT_TEST_WINDOWS=OFF", "-DD88CUT_TEST_WEB=OFF"], ROOT)
    if run(["cmake", "--build", build, "-j2", "--target"] + TEST_TARGETS, ROOT) != 0:
        sys.exit("the tree itself does not build")
    if run(["ctest", "--test-dir", build, "-R", TESTS, "-j2"], ROOT, TEST_SECONDS) != 0:
        sys.exit("the tests fail on the tree itself")
    return source, build


def verdict(mutant, source, build):
    path, number, _, _, mutated = mutant
    target = os.path.join(source, path)
    with open(target, encoding="utf-8") as f:
        original = f.read()
    lines = original.split("\n")
    lines[number - 1] = mutated
    try:
        with open(target, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        if run(["cmake", "--build", build, "-j2", "--target"] + TEST_TARGETS, ROOT) != 0:
            return "stillborn"
        environment = dict(os.environ, GTEST_FAIL_FAST="1")
        try:
            status = subprocess.run(["ctest", "--test-dir", build, "-R", TESTS, "-j2", "--stop-on-failure"],
                                    cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    timeout=TEST_SECONDS, env=environment).returncode
        except subprocess.TimeoutExpired:
            return "killed"
        return "killed" if status != 0 else "survived"
    finally:
        with open(target, "w", encoding="utf-8") as f:
            f.write(original)
        # The restored file must look changed to the build, or the next
        # mutant of another file would link this one's object.
        os.utime(target, (time.time(), time.time()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--work", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--only", default="")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    files = args.files
    if not files:
        files = sorted(os.path.join(d, name) for d in DEFAULT_SOURCES
                       for name in os.listdir(os.path.join(ROOT, d))
                       if name.endswith((".cpp", ".h")) and not name.endswith(("_windows.cpp", "_web.cpp")))
    mutants = [m for path in files for m in mutants_of(os.path.relpath(os.path.join(ROOT, path), ROOT))
               if args.only in describe(m)]
    if args.list:
        for mutant in mutants:
            print(describe(mutant))
        print(f"{len(mutants)} mutants")
        return
    known = equivalents()
    source, build = prepare(os.path.abspath(args.work))
    tally = {}
    survivors = []
    for index, mutant in enumerate(mutants, 1):
        what = describe(mutant)
        result = "equivalent" if what in known else verdict(mutant, source, build)
        counts = tally.setdefault(mutant[0], {"killed": 0, "survived": 0, "stillborn": 0, "equivalent": 0})
        counts[result] += 1
        if result == "survived":
            survivors.append(what)
        print(f"[{index}/{len(mutants)}] {result:10} {what}", flush=True)
    print("\nfile                          killed survived stillborn equivalent  score")
    totals = {"killed": 0, "survived": 0, "stillborn": 0, "equivalent": 0}
    for path, counts in sorted(tally.items()):
        for key in totals:
            totals[key] += counts[key]
        judged = counts["killed"] + counts["survived"]
        score = f"{100 * counts['killed'] / judged:5.1f} %" if judged else "    -"
        print(f"{path:30}{counts['killed']:6}{counts['survived']:9}{counts['stillborn']:10}"
              f"{counts['equivalent']:11}  {score}")
    judged = totals["killed"] + totals["survived"]
    score = f"{100 * totals['killed'] / judged:5.1f} %" if judged else "    -"
    print(f"{'all':30}{totals['killed']:6}{totals['survived']:9}{totals['stillborn']:10}"
          f"{totals['equivalent']:11}  {score}")
    if survivors:
        print("\nsurvivors (a behaviour no test pins, or an equivalent to write down):")
        for what in survivors:
            print("  " + what)


if __name__ == "__main__":
    main()

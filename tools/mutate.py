#!/usr/bin/env python3
"""Mutation testing: which behaviours of the code does no test pin?

Each mutant is one small change to one line of a source file, the kind of
slip a person makes: a comparison turned (< to <=, == to !=), an operator
swapped (+ to -, && to ||), a constant off by one, true for false, a `!`
left out, a statement left out. For each, the script builds the tests in a
copy of the tree and runs them one after another, quickest first
(cutter_unit, d88_image, cutter_e2e). A mutant is
  killed      when a test fails, or runs past a few times its time on the tree;
  survived    when all pass: a behaviour no test checks;
  stillborn   when it does not build;
  same code   when the compiler makes the very objects of the tree from it:
              no test could ever tell it apart, so it is left out of the score;
  equivalent  when a person judged that it changes nothing a user or a caller
              can see, and wrote it down in tools/mutants-equivalent.txt with
              the reason (`path:line: operator: mutated line  # why`).
A survivor asks for a test, or for a person's judgement that it is an
equivalent.

    tools/mutate.py [--work DIR] [--sanitize] [--only TEXT] [FILE...] | tee LOG
    tools/mutate.py --list [--only TEXT] [FILE...]
    tools/mutate.py --again LOG [FILE...] | tee LOG2
    tools/mutate.py --tally LOG...

FILE defaults to the reader's and the command's own sources (d88/ and
cutter/), but for the reader's Windows and browser halves, which the tests
here do not build. --list prints the mutants without running them; --only
runs the mutants whose description contains TEXT ("d88/bytes.h:" for one
file's, "d88/d88_image.cpp:12:" for a line's; given again, any of them).
The copy of the tree and its build live in DIR (default build-mutate/), so
the work tree is never touched; the copy is refreshed at each start. The
score is killed / (killed + survived), per file and in all; the survivors
are listed with their place. --again runs only the mutants that survived in
LOG, once tests were added for them. --sanitize builds as the asan preset
does (DIR default build-mutate-sanitize/), for the survivors that read or
write out of bounds: the plain build may pass by chance where the
sanitizers stop the test. --tally reads the logs of earlier runs (a whole
run takes hours, so it is made file by file) and prints their table as one,
the last word on a mutant counting and the equivalents written down since
left out. A mutant takes about 5 to 20 seconds on two cores.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCES = ["d88", "cutter"]
EQUIVALENTS = os.path.join(ROOT, "tools", "mutants-equivalent.txt")
# The tests, quickest first: a mutant is killed by the first that fails.
TESTS = ["cutter_unit", "d88_image", "cutter_e2e"]
TEST_TARGETS = ["d88cut", "d88_image_test", "cutter_unit_test", "cutter_test"]
TEST_SECONDS = 300
# The asan preset's build: a mutant that reads or writes out of bounds, or
# overflows, is caught there even where the plain build happens to pass.
SANITIZED = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_COMPILER=clang++", "-DD88CUT_STATIC=OFF",
             "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"]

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

# A call standing as a statement of its own, to be left out; declarations
# (which a compiler would miss at once) left aside as far as a line tells.
STATEMENT = re.compile(r"^\s+(?=\S)(?!return\b|if\b|for\b|while\b|switch\b|case\b|default\b|break\b|continue\b|"
                       r"else\b|do\b|const\b|static\b|constexpr\b|using\b|std::u?int|int\b|bool\b|char\b|"
                       r"auto\b|unsigned\b|long\b|struct\b|class\b|void\b|~|#)[^;{}]*\);\s*$")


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
                step = 2 if line[i] == "\\" else 1
                out.append(" " * step)  # the blanks stand where the bytes were
                i += step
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
    previous = ";"  # the last line of code before this one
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
        # A line that goes on from the one before is no statement of its own.
        if STATEMENT.match(code) and previous.endswith((";", "{", "}", ":")):
            found.append((path, number, "statement left out", line, ""))
        previous = code.strip() or previous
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


def objects(build):
    """The build's object files, each with a digest of its bytes."""
    found = {}
    for folder, _, names in os.walk(build):
        for name in names:
            if name.endswith(".o"):
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    found[path] = hashlib.sha256(f.read()).hexdigest()
    return found


def run_test(name, build, timeout):
    """Whether test `name` passes within `timeout` seconds, stopping at its
    first failing case; a test that does not end in time fails."""
    # The asan preset's options, for a build with the sanitizers.
    environment = dict(os.environ, GTEST_FAIL_FAST="1", ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1",
                       UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1")
    try:
        return subprocess.run(["ctest", "--test-dir", build, "-R", f"^{name}$", "--timeout", str(timeout)],
                              cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout + 30, env=environment).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def prepare(work, sanitize):
    """A copy of the tree's sources in work/src, a build of them in
    work/build, the tree's object files, and each test's time limit (a few
    times what it takes on the tree, for a mutant that loops or crawls)."""
    source = os.path.join(work, "src")
    build = os.path.join(work, "build")
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=ROOT, check=True,
                           stdout=subprocess.PIPE, text=True).stdout.split()
    for name in files:
        if name.startswith(("build", "dist/")) or not os.path.isfile(os.path.join(ROOT, name)):
            continue
        target = os.path.join(source, name)
        with open(os.path.join(ROOT, name), "rb") as f:
            wanted = f.read()
        if os.path.exists(target):
            with open(target, "rb") as f:
                if f.read() == wanted:
                    continue  # its time stays, and so does the build's word on it
        # A file that changed gets the time of now: older than the objects
        # of the last mutant built from it, it would not be built again.
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(wanted)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        run(["cmake", "-S", source, "-B", build, "-DD88CUT_REQUIRE_TESTS=ON", "-DD88CUT_TEST_WINDOWS=OFF",
             "-DD88CUT_TEST_WEB=OFF"] + (SANITIZED if sanitize else ["-DCMAKE_BUILD_TYPE=Release"]), ROOT)
    if run(["cmake", "--build", build, "-j2", "--target"] + TEST_TARGETS, ROOT) != 0:
        sys.exit("the tree itself does not build")
    limits = {}
    for name in TESTS:
        began = time.monotonic()
        if not run_test(name, build, TEST_SECONDS):
            sys.exit(f"the test {name} fails on the tree itself")
        limits[name] = int(3 * (time.monotonic() - began)) + 30
    return source, build, objects(build), limits


def verdict(mutant, source, build, tree_objects, limits):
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
        # The compiler may make the very same code of both: no test can
        # tell them apart.
        if objects(build) == tree_objects:
            return "same code"
        for name in TESTS:
            if not run_test(name, build, limits[name]):
                return "killed"
        return "survived"
    finally:
        with open(target, "w", encoding="utf-8") as f:
            f.write(original)
        # The restored file must look changed to the build, or the next
        # mutant of another file would link this one's object.
        os.utime(target, (time.time(), time.time()))


RESULTS = ["killed", "survived", "stillborn", "same code", "equivalent"]
LINE = re.compile(r"^\[\d+/\d+\] (" + "|".join(RESULTS) + r") +(\S+?):(\d+): (.*)$")


def report(results):
    """The table of `results` (description, result) per file and in all, and
    the survivors."""
    tally = {}
    for what, result in results:
        counts = tally.setdefault(what.split(":")[0], dict.fromkeys(RESULTS, 0))
        counts[result] += 1
    print("\nfile                          killed survived stillborn same code equivalent  score")
    rows = sorted(tally.items()) + [("all", {key: sum(c[key] for c in tally.values()) for key in RESULTS})]
    for path, counts in rows:
        judged = counts["killed"] + counts["survived"]
        score = f"{100 * counts['killed'] / judged:5.1f} %" if judged else "    -"
        print(f"{path:30}{counts['killed']:6}{counts['survived']:9}{counts['stillborn']:10}"
              f"{counts['same code']:10}{counts['equivalent']:11}  {score}")
    survivors = [what for what, result in results if result == "survived"]
    if survivors:
        print("\nsurvivors (a behaviour no test pins, or an equivalent to write down):")
        for what in survivors:
            print("  " + what)


def logged(log):
    """The mutants a run's log names, each with its result."""
    results = {}
    with open(log, encoding="utf-8") as f:
        for entry in f:
            match = LINE.match(entry.rstrip("\n"))
            if match:
                results[f"{match.group(2)}:{match.group(3)}: {match.group(4)}"] = match.group(1)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--work")
    parser.add_argument("--sanitize", action="store_true")
    parser.add_argument("--only", action="append", default=[], metavar="TEXT")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--tally", nargs="+", metavar="LOG")
    parser.add_argument("--again", metavar="LOG")
    args = parser.parse_args()
    known = equivalents()
    if args.tally:
        # The last word on each mutant counts; one written down as
        # equivalent since is one now.
        results = {}
        for log in args.tally:
            results.update(logged(log))
        report([(what, "equivalent" if what in known else result) for what, result in results.items()])
        return
    files = args.files
    if not files:
        files = sorted(os.path.join(d, name) for d in DEFAULT_SOURCES
                       for name in os.listdir(os.path.join(ROOT, d))
                       if name.endswith((".cpp", ".h")) and not name.endswith(("_windows.cpp", "_web.cpp")))
    mutants = [m for path in files for m in mutants_of(os.path.relpath(os.path.join(ROOT, path), ROOT))
               if not args.only or any(text in describe(m) for text in args.only)]
    if args.again:
        survived = [what for what, result in logged(args.again).items() if result == "survived"]
        mutants = [m for m in mutants if describe(m) in survived]
    if args.list:
        for mutant in mutants:
            print(describe(mutant))
        print(f"{len(mutants)} mutants")
        return
    began = time.monotonic()
    work = args.work or os.path.join(ROOT, "build-mutate-sanitize" if args.sanitize else "build-mutate")
    source, build, tree_objects, limits = prepare(os.path.abspath(work), args.sanitize)
    results = []
    for index, mutant in enumerate(mutants, 1):
        what = describe(mutant)
        result = "equivalent" if what in known else verdict(mutant, source, build, tree_objects, limits)
        results.append((what, result))
        print(f"[{index}/{len(mutants)}] {result:10} {what}", flush=True)
    report(results)
    print(f"\n{len(mutants)} mutants in {(time.monotonic() - began) / 60:.0f} minutes")


if __name__ == "__main__":
    main()

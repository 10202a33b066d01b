#!/usr/bin/env python3
"""Plants single-point faults in the plug-in's sources, one at a time, and lists the ones the test
suite does not catch.

Each mutant changes one spot of src/operator or src/plugin: a comparison turned, a constant moved
by one, an arithmetic step swapped for its opposite, a product over a sum regrouped, a statement
dropped, or a call swapped with the statement beside it. The work happens in a copy of the tree, in a
folder of its own, so the checkout is never touched: the copy is built once, then for every
mutant the plug-in is rebuilt and the suite run. A mutant that no longer compiles, or that fails
a test, is caught; one that builds and passes every test survives and is listed. A survivor is
either a gap in the suite or a change that no host can see (a comparison turned where both sides
give the same value, say); which one is for a person to judge.

    scripts/mutate.py [--work DIR] [--file PATH]... [--match TEXT] [--limit N] [--jobs N]

Run by hand; it is not part of the test run. Needs cmake, ninja, a compiler and GoogleTest, as the
release build does.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCES = ["src/operator", "src/plugin"]
# Built only in the MSVC ABI build, whose own suite runs it under Wine.
SKIPPED = {"src/plugin/msvc_heap.cpp"}

RELATIONS = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ",
             " != ": " == "}
ARITHMETIC = {" + ": " - ", " - ": " + ", " * ": " / ", " / ": " * "}
INTRINSICS = {"_mm_add_": "_mm_sub_", "_mm_sub_": "_mm_add_", "_mm_mul_": "_mm_div_",
              "_mm_div_": "_mm_mul_", "_mm_min_": "_mm_max_", "_mm_max_": "_mm_min_",
              "_mm_cmple_": "_mm_cmplt_", "_mm_cmplt_": "_mm_cmple_", "true": "false",
              "false": "true"}
NUMBER = re.compile(r"(?<![\w.])(\d+)(\.\d*)?(?![\w.])")
# (a + b) * c over simple operands, and the same as intrinsics.
SCALAR_PRODUCT = re.compile(r"\((\w+) \+ (\w+)\) \* (\w+)")
PACKED_PRODUCT = re.compile(r"_mm_mul_(p[sd])\(_mm_add_\1\((\w+), (\w+)\), (\w+)\)")
STATEMENT = re.compile(r"^\s+[\w>.\[\]-]+(\(.*\)|\s*[-+*/]?=[^=].*|\+\+|--);\s*$")


def code_lines(text):
    """Line numbers that hold code: not comments, not preprocessor lines."""
    for number, line in enumerate(text.split("\n")):
        stripped = line.strip()
        if stripped and not stripped.startswith(("//", "#", "*", "/*")):
            yield number, line


def without_comment(line):
    at = line.find("//")
    return line if at < 0 else line[:at]


def replacements(line, table):
    code = without_comment(line)
    for old, new in table.items():
        start = code.find(old)
        while start >= 0:
            yield line[:start] + new + line[start + len(old):], f"'{old.strip()}' -> '{new.strip()}'"
            start = code.find(old, start + 1)


def mutants(path, text):
    """Every (description, mutated text) of one file."""
    lines = text.split("\n")
    for number, line in code_lines(text):
        def variant(new_line):
            return "\n".join(lines[:number] + [new_line] + lines[number + 1:])
        where = f"{path}:{number + 1}"
        for table in (RELATIONS, ARITHMETIC, INTRINSICS):
            for new_line, what in replacements(line, table):
                yield f"{where}: {what}", variant(new_line)
        code = without_comment(line)
        for match in NUMBER.finditer(code):
            value = float(match.group(0))
            for moved in (value + 1, value - 1):
                if moved < 0:
                    continue
                literal = (repr(moved) if match.group(2) is not None else str(int(moved)))
                new_line = line[:match.start()] + literal + line[match.end():]
                yield f"{where}: {match.group(0)} -> {literal}", variant(new_line)
        for match in SCALAR_PRODUCT.finditer(code):
            a, b, c = match.groups()
            new_line = line[:match.start()] + f"({a} * {c} + {b} * {c})" + line[match.end():]
            yield f"{where}: ({a} + {b}) * {c} regrouped", variant(new_line)
        for match in PACKED_PRODUCT.finditer(code):
            kind, a, b, c = match.groups()
            regrouped = f"_mm_add_{kind}(_mm_mul_{kind}({a}, {c}), _mm_mul_{kind}({b}, {c}))"
            new_line = line[:match.start()] + regrouped + line[match.end():]
            yield f"{where}: ({a} + {b}) * {c} regrouped", variant(new_line)
        if STATEMENT.match(code) and "return" not in code:
            yield f"{where}: statement dropped", "\n".join(lines[:number] + lines[number + 1:])
            following = lines[number + 1] if number + 1 < len(lines) else ""
            indent = len(line) - len(line.lstrip())
            # Two stores into a record commute; a call does not, with whatever stands beside it.
            calls = "(" in code or "(" in without_comment(following)
            if (calls and STATEMENT.match(without_comment(following)) and "return" not in following
                    and len(following) - len(following.lstrip()) == indent):
                yield (f"{where}: swapped with the next statement",
                       "\n".join(lines[:number] + [following, line] + lines[number + 2:]))


def run(command, cwd, timeout=None):
    try:
        return subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", help="folder for the copy and its build (default: a new "
                        "temporary folder, removed at the end)")
    parser.add_argument("--file", action="append", default=[],
                        help="only this source file, such as src/operator/cook.cpp (repeatable)")
    parser.add_argument("--match", default="", help="only mutants whose description holds this")
    parser.add_argument("--limit", type=int, default=0, help="stop after this many mutants")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    checkout = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = args.work or tempfile.mkdtemp(prefix="stagra-mutants-")
    tree = os.path.join(work, "tree")
    build = os.path.join(work, "build")
    if not os.path.isdir(tree):
        shutil.copytree(checkout, tree, ignore=shutil.ignore_patterns("build", ".git"))
    if run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
           work) != 0 or run(["cmake", "--build", build, f"-j{args.jobs}"], work) != 0:
        sys.exit(f"mutate.py: the unchanged copy in {tree} does not build")
    # The archive test packs the build, which says nothing of the plug-in's behaviour and needs
    # the history the copy leaves out.
    test = ["ctest", "--test-dir", build, f"-j{args.jobs}", "--stop-on-failure",
            "--timeout", "120", "--exclude-regex", "^package_"]
    if run(test, work) != 0:
        sys.exit("mutate.py: the unchanged copy fails its tests; fix those first")

    counts = {"caught by the build": 0, "caught by a test": 0, "survived": 0}
    survivors = []
    tried = 0
    for folder in SOURCES:
        for name in sorted(os.listdir(os.path.join(tree, folder))):
            path = os.path.join(folder, name)
            if path in SKIPPED or (args.file and path not in args.file):
                continue
            file = os.path.join(tree, path)
            original = open(file).read()
            try:
                for description, text in mutants(path, original):
                    if args.match not in description:
                        continue
                    if args.limit and tried >= args.limit:
                        break
                    tried += 1
                    open(file, "w").write(text)
                    if run(["cmake", "--build", build, "--target", "StagraCHOP"], work) != 0:
                        outcome = "caught by the build"
                    elif run(test, work) != 0:
                        outcome = "caught by a test"
                    else:
                        outcome = "survived"
                        survivors.append(description)
                    counts[outcome] += 1
                    print(f"{outcome:20} {description}", flush=True)
            finally:
                open(file, "w").write(original)
    run(["cmake", "--build", build, "--target", "StagraCHOP"], work)

    print(f"\n{tried} mutants: " + ", ".join(f"{n} {k}" for k, n in counts.items()))
    for description in survivors:
        print(f"survivor: {description}")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if survivors else 0)


if __name__ == "__main__":
    main()

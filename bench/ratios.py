#!/usr/bin/env python3
"""Turns `stagra-bench --benchmark_format=json` output into the README's tables of ratios.

First the body the shipped module chooses on the benchmark's CPU, as the run's context says.
Then the goals: each figure over the cases it covers (both layouts), as the range of the ratio
with the worst case named, a miss marked. The first table's goals hold on AMD Zen 2 or later; on
any other CPU (Zen 1 splits 256-bit operations, Intel cores divide no more elements per cycle
with 256 bits than with 128) the ratios are shown without a goal. The second table is the
AVX-512 body's (`cook-avx512`, which the benchmark runs only where the CPU has AVX-512), each case
against the larger of a share of the floor and 1.5 times the memory floor, the bound of a case
whose data do not fit the caches; its goals hold on AMD Zen 5 (family 26), and are shown without
a goal elsewhere. The CPU is read from /proc/cpuinfo, so run this on the machine that ran the
benchmark. Then every case: cook / floor, cook / memory, each fixed body / floor and plain /
cook.

Usage: stagra-bench --benchmark_format=json | bench/ratios.py   (or ratios.py FILE)
With --benchmark_repetitions, the fastest repetition of each is used: repeat with
--benchmark_enable_random_interleaving=true. Exit status 1 when a goal that applies is missed.
"""
import json
import sys

GENERATED = ("generated", "generated+edge1x1")
OFFSETS = ("offsets", "offsets+edge1x1")


def edge_grid(inputs):
    return inputs.endswith("+edges")


# (figure, numerator kind, denominator kind, which INPUTS, fewest elements, goal, at most?)
GOALS = [
    ("cook / floor, generated offsets (no edge input, or one width)", "cook", "floor",
     lambda i: i in GENERATED, 100000, 0.45, True),
    ("cook / floor, offset input (no edge input, or one width)", "cook", "floor",
     lambda i: i in OFFSETS, 100000, 0.55, True),
    ("cook / floor, with an edge grid, and `offsets+ties`", "cook", "floor",
     lambda i: edge_grid(i) or i == "offsets+ties", 100000, 0.7, True),
    ("cook / memory, `generated+narrow`", "cook", "memory",
     lambda i: i == "generated+narrow", 100000, 3.0, True),
    ("cook-baseline / floor, generated offsets", "cook-baseline", "floor",
     lambda i: i in GENERATED, 100000, 0.7, True),
    ("cook-baseline / floor, offset input", "cook-baseline", "floor",
     lambda i: i in OFFSETS, 100000, 0.95, True),
    ("cook-baseline / floor, edge grid", "cook-baseline", "floor", edge_grid, 100000, 1.3, True),
    ("plain / cook, every case of 1000 elements or more", "plain", "cook",
     lambda i: True, 1000, 3.0, False),
]


# (figure, which INPUTS, share of the floor) of the AVX-512 body: each case at most
# max(share x floor, 1.5 x memory), in cases of 1e5 elements or more.
AVX512_GOALS = [
    ("cook-avx512, generated offsets (no edge input, or one width)",
     lambda i: i in GENERATED, 0.3),
    ("cook-avx512, offset input (no edge input, or one width)", lambda i: i in OFFSETS, 0.4),
    ("cook-avx512, edge grid and `offsets+ties`",
     lambda i: edge_grid(i) or i == "offsets+ties", 0.5),
]
MEMORY_SHARE = 1.5


def load(stream):
    """Time of every benchmark (the fastest repetition when there are several, else the run),
    and the run's context."""
    report = json.load(stream)
    runs = report["benchmarks"]
    times = {}
    for run in runs:
        name = run.get("run_name", run["name"])
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "min":
                times[name] = run["real_time"]
        else:
            times.setdefault(name, run["real_time"])
    return times, report.get("context", {})


def elements(grid):
    channels, samples = grid.split("x")
    return int(channels) * int(samples)


def cpu():
    """The CPU's name, whether the first goals apply to it (AMD family 23 from model 0x30 on, Zen
    2, or any later family) and whether the AVX-512 body's do (AMD family 26, Zen 5)."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        return "unknown CPU", False, False
    family, model = int(fields.get("cpu family", "0")), int(fields.get("model", "0"))
    name = f"{fields.get('model name', 'unknown CPU')} (family {family}, model {model})"
    amd = fields.get("vendor_id") == "AuthenticAMD"
    return name, amd and (family > 23 or (family == 23 and model >= 0x30)), amd and family == 26


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    times, context = load(stream)
    name, goals_apply, avx512_goals_apply = cpu()
    # Every case as (LAYOUT, INPUTS, GRID) of the cook.
    cases = sorted({tuple(n.split("/")[1:]) for n in times if n.startswith("cook/")},
                   key=lambda c: (c[1].startswith("offsets"), elements(c[2]), c[1], c[0]))

    def time(kind, case):
        return times.get(f"{kind}/{'/'.join(case)}")

    def ratio(top, bottom, case):
        t, b = time(top, case), time(bottom, case)
        return None if t is None or b is None else t / b

    def row(figure, goal, found, at_most, applies):
        """A figure's row: the range of its ratios and the worst case; whether a goal is missed."""
        if not found:
            print(f"| {figure} | {goal} | no case | |")
            return False
        values = [r for r, _ in found]
        worst, case = max(found) if at_most else min(found)
        ok = worst <= float(goal.split()[-1]) if at_most else worst >= float(goal.split()[-1])
        mark = "" if ok or not applies else " (missed)"
        print(f"| {figure} | {goal} | "
              f"{min(values):.2f} to {max(values):.2f}{mark} | `{'/'.join(case)}` |")
        return applies and not ok

    shipped = context.get("shipped kernel body", "not reported")
    runs_avx512 = context.get("runs AVX-512") == "yes"
    print(f"Measured on {name}; " + ("the goals apply." if goals_apply else
          "the goals hold on AMD Zen 2 or later, so these ratios are shown without them."))
    print(f"The shipped module chooses the {shipped} body on this CPU, which "
          f"{'has' if runs_avx512 else 'has no'} AVX-512.")
    print()
    print("| figure | goal | measured | worst case |")
    print("|---|---|---|---|")
    missed = 0
    for figure, top, bottom, inputs, fewest, goal, at_most in GOALS:
        found = [(ratio(top, bottom, c), c) for c in cases
                 if inputs(c[1]) and elements(c[2]) >= fewest]
        found = [(r, c) for r, c in found if r is not None]
        missed += row(figure, f"{'<=' if at_most else '>='} {goal}", found, at_most, goals_apply)

    print()
    print(f"The AVX-512 body, each case over max(share x floor, {MEMORY_SHARE} x memory); " +
          ("the goals apply." if avx512_goals_apply else
           "the goals hold on AMD Zen 5, so these are shown without them."))
    print()
    print("| figure | share of the floor | goal | measured | worst case |")
    print("|---|---|---|---|---|")
    for figure, inputs, share in AVX512_GOALS:
        found = []
        for c in cases:
            cook, floor, memory = time("cook-avx512", c), time("floor", c), time("memory", c)
            if inputs(c[1]) and elements(c[2]) >= 100000 and None not in (cook, floor, memory):
                found.append((cook / max(share * floor, MEMORY_SHARE * memory), c))
        missed += row(f"{figure} | {share}", "<= 1", found, True, avx512_goals_apply)
    if runs_avx512:
        same = "the AVX-512 body is not the shipped one here"
    else:
        same = f"{shipped}, as before the AVX-512 body" if shipped in ("AVX2", "SSE2") else \
            f"{shipped} (missed)"
        missed += shipped not in ("AVX2", "SSE2")
    print(f"| CPUs without AVX-512 | | the same body as before | {same} | |")

    fixed = ["cook-baseline", "cook-avx2", "cook-avx512"]
    print()
    print("| layout / inputs / grid | cook/floor | cook/memory | " +
          " | ".join(f"{k}/floor" for k in fixed) + " | plain/cook |")
    print("|---|---|---|" + "---|" * len(fixed) + "---|")
    for case in cases:
        cells = [ratio("cook", "floor", case), ratio("cook", "memory", case)] + \
            [ratio(k, "floor", case) for k in fixed] + [ratio("plain", "cook", case)]
        print(f"| `{'/'.join(case)}` | " +
              " | ".join("" if r is None else f"{r:.2f}" for r in cells) + " |")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Turns `stagra-bench --benchmark_format=json` output into the README's tables of ratios.

First the goals: each figure over the cases it covers (both layouts), as the range of the ratio
with the worst case named, a miss marked. The goals hold on AMD Zen 2 or later; on any other CPU
(Zen 1 splits 256-bit operations, Intel cores divide no more elements per cycle with 256 bits
than with 128) the ratios are shown without a goal. The CPU is read from /proc/cpuinfo, so run
this on the machine that ran the benchmark. Then every case: cook / floor, cook / memory,
cook-baseline / floor and plain / cook.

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


def load(stream):
    """Time of every benchmark: the fastest repetition when there are several, else the run."""
    runs = json.load(stream)["benchmarks"]
    times = {}
    for run in runs:
        name = run.get("run_name", run["name"])
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "min":
                times[name] = run["real_time"]
        else:
            times.setdefault(name, run["real_time"])
    return times


def elements(grid):
    channels, samples = grid.split("x")
    return int(channels) * int(samples)


def cpu():
    """The CPU's name, and whether the goals apply to it: AMD family 23 from model 0x30 on (Zen
    2), or any later family."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        return "unknown CPU", False
    family, model = int(fields.get("cpu family", "0")), int(fields.get("model", "0"))
    name = f"{fields.get('model name', 'unknown CPU')} (family {family}, model {model})"
    amd = fields.get("vendor_id") == "AuthenticAMD"
    return name, amd and (family > 23 or (family == 23 and model >= 0x30))


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    times = load(stream)
    name, goals_apply = cpu()
    # Every case as (LAYOUT, INPUTS, GRID) of the cook.
    cases = sorted({tuple(n.split("/")[1:]) for n in times if n.startswith("cook/")},
                   key=lambda c: (c[1].startswith("offsets"), elements(c[2]), c[1], c[0]))

    def ratio(top, bottom, case):
        path = "/".join(case)
        if f"{top}/{path}" not in times or f"{bottom}/{path}" not in times:
            return None
        return times[f"{top}/{path}"] / times[f"{bottom}/{path}"]

    print(f"Measured on {name}; " + ("the goals apply." if goals_apply else
          "the goals hold on AMD Zen 2 or later, so these ratios are shown without them."))
    print()
    print("| figure | goal | measured | worst case |")
    print("|---|---|---|---|")
    missed = 0
    for figure, top, bottom, inputs, fewest, goal, at_most in GOALS:
        found = [(ratio(top, bottom, c), c) for c in cases
                 if inputs(c[1]) and elements(c[2]) >= fewest]
        found = [(r, c) for r, c in found if r is not None]
        if not found:
            print(f"| {figure} | {'<=' if at_most else '>='} {goal} | no case | |")
            continue
        values = [r for r, _ in found]
        worst, case = max(found) if at_most else min(found)
        ok = worst <= goal if at_most else worst >= goal
        mark = "" if ok or not goals_apply else " (missed)"
        missed += goals_apply and not ok
        print(f"| {figure} | {'<=' if at_most else '>='} {goal} | "
              f"{min(values):.2f} to {max(values):.2f}{mark} | `{'/'.join(case)}` |")

    print()
    print("| layout / inputs / grid | cook/floor | cook/memory | cook-baseline/floor | plain/cook |")
    print("|---|---|---|---|---|")
    for case in cases:
        cells = [ratio("cook", "floor", case), ratio("cook", "memory", case),
                 ratio("cook-baseline", "floor", case), ratio("plain", "cook", case)]
        print(f"| `{'/'.join(case)}` | " +
              " | ".join("" if r is None else f"{r:.2f}" for r in cells) + " |")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

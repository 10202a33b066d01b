#!/usr/bin/env python3
"""Turns `stagra-bench --benchmark_format=json` output into the README's table of ratios.

For every INPUTS/CHANNELSxSAMPLES it prints cook/floor and plain/cook in both layouts and, for
offset inputs, the multi-channel cook over the one-channel cook; a figure that misses its goal
is marked. Usage: stagra-bench --benchmark_format=json | bench/ratios.py
(or ratios.py FILE). With --benchmark_repetitions, the fastest repetition of each is used:
repeat with --benchmark_enable_random_interleaving=true on a quiet machine. Exit status 1 when a goal is missed.
"""
import json
import sys

COOK_FLOOR_GOAL = 1.25  # for cases of 1e5 elements or more
PLAIN_COOK_GOAL = 2.0
LAYOUT_GOAL = 1.5  # multi-channel over one-channel cook, 1000x1000 offsets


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


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    times = load(stream)
    # A row per INPUTS/CHANNELSxSAMPLES, both layouts side by side.
    rows = sorted({name.split("/", 2)[2] for name in times if name.startswith("cook/")},
                  key=lambda row: (row.startswith("offsets"), elements(row.split("/")[1]), row))
    missed = 0

    def figure(value, ok, digits):
        nonlocal missed
        missed += not ok
        return f"{value:.{digits}f}" + ("" if ok else " (missed)")

    print("| inputs / grid | one: cook/floor | one: plain/cook "
          "| multi: cook/floor | multi: plain/cook | multi/one cook |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        large = elements(row.split("/")[1]) >= 100000
        cells = []
        cook = {}
        for layout in ("onechannel", "multichannels"):
            cook[layout] = times[f"cook/{layout}/{row}"]
            over_floor = cook[layout] / times[f"floor/{layout}/{row}"]
            over_cook = times[f"plain/{layout}/{row}"] / cook[layout]
            cells.append(figure(over_floor, not large or over_floor <= COOK_FLOOR_GOAL, 2))
            cells.append(figure(over_cook, over_cook >= PLAIN_COOK_GOAL, 1))
        layouts = cook["multichannels"] / cook["onechannel"]
        cells.append(figure(layouts, not row.endswith("/1000x1000") or layouts <= LAYOUT_GOAL, 2)
                     if row.startswith("offsets") else "")
        print(f"| `{row}` | " + " | ".join(cells) + " |")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

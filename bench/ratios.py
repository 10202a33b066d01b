#!/usr/bin/env python3
"""Turns `stagra-bench --benchmark_format=json` output into the README's table of ratios.

For every case (LAYOUT/INPUTS/CHANNELSxSAMPLES) it prints cook/floor and plain/cook, and for
each offset grid the multi-channel cook over the one-channel cook; each figure is checked
against its goal. Usage: stagra-bench --benchmark_format=json | bench/ratios.py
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


def elements(case):
    channels, samples = case.rsplit("/", 1)[1].split("x")
    return int(channels) * int(samples)


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    times = load(stream)
    cases = sorted({name.split("/", 1)[1] for name in times if name.startswith("cook/")},
                   key=lambda c: (elements(c), c))
    missed = 0
    print("| case | cook / floor | plain / cook |")
    print("|---|---|---|")
    for case in cases:
        cook, plain, floor = (times[f"{kind}/{case}"] for kind in ("cook", "plain", "floor"))
        over_floor = cook / floor
        over_cook = plain / cook
        floor_ok = elements(case) < 100000 or over_floor <= COOK_FLOOR_GOAL
        plain_ok = over_cook >= PLAIN_COOK_GOAL
        missed += (not floor_ok) + (not plain_ok)
        mark = lambda ok: "" if ok else " (missed)"
        print(f"| `{case}` | {over_floor:.2f}{mark(floor_ok)} | {over_cook:.1f}{mark(plain_ok)} |")
    print()
    print("| offset grid | multichannels cook / onechannel cook |")
    print("|---|---|")
    for case in cases:
        if not case.startswith("onechannel/offsets"):
            continue
        one = times[f"cook/{case}"]
        multi = times["cook/" + case.replace("onechannel", "multichannels", 1)]
        ratio = multi / one
        ok = not case.endswith("/1000x1000") or ratio <= LAYOUT_GOAL
        missed += not ok
        grid = case.split("/", 1)[1]
        print(f"| `{grid}` | {ratio:.2f}{'' if ok else ' (missed)'} |")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

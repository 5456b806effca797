#!/usr/bin/env python3
"""Runs a benchmark program ROUNDS times (default 5) and prints, per round, the
ratio of two of its benchmarks measured in that same run, then the median of
the rounds' ratios and their spread.

    bench/rounds.py BINARY MEASURED BASELINE [--rounds N] [--field F] [BENCHMARK ARGS...]

MEASURED and BASELINE are regular expressions matching one benchmark name each.
F is "real_time" (ratio MEASURED/BASELINE of times, the default) or
"bytes_per_second" (ratio of throughputs)."""
import argparse, json, re, statistics, subprocess, sys

ap = argparse.ArgumentParser()
ap.add_argument("binary")
ap.add_argument("measured")
ap.add_argument("baseline")
ap.add_argument("--rounds", type=int, default=5)
ap.add_argument("--field", default="real_time")
a, extra = ap.parse_known_args()
a.args = [x for x in extra if x != "--"]

def pick(bms, pattern):
    for b in bms:
        if re.search(pattern, b["name"]):
            return b[a.field]
    sys.exit("no benchmark matches " + pattern)

ratios = []
for r in range(a.rounds):
    out = subprocess.run([a.binary, "--benchmark_format=json",
                          "--benchmark_filter=(" + a.measured + ")|(" + a.baseline + ")"] + a.args,
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    bms = json.loads(out)["benchmarks"]
    m, b = pick(bms, a.measured), pick(bms, a.baseline)
    ratios.append(m / b)
    print(f"round {r + 1}: {a.measured} {m:.4g}  {a.baseline} {b:.4g}  ratio {m / b:.3f}", flush=True)
print(f"median {statistics.median(ratios):.3f}  spread {min(ratios):.3f}..{max(ratios):.3f}")

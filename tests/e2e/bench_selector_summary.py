#!/usr/bin/env python3
"""Summary of the selector comparison (bench_selector_peer.sh): one table per
screen size from the meter's CSV files in the given folder."""
import csv
import os
import statistics as st
import sys


def rows(folder, tool, phase, size):
    path = os.path.join(folder, f"{tool}_{phase}_{size}.csv")
    return list(csv.DictReader(open(path))) if os.path.exists(path) else []


def med(values):
    return st.median(values) if values else float("nan")


def times(rs):
    return [float(r["t1_ms"]) for r in rs if r["ok"] == "1"]


def stale(rs):
    return sum(1 for r in rs if int(r["stale_polls"]) > 0)


def main(folder):
    for size in ("1920x1080", "3840x2160"):
        tav = {p: rows(folder, "tav", p, size) for p in ("warmup", "warm", "cold")}
        fs = {p: rows(folder, "fs", p, size) for p in ("warmup", "warm", "cold")}
        if not tav["warm"] or not fs["warm"]:
            continue
        loads = [float(r["load1"]) for p in tav.values() for r in p]
        tw, fw, tc, fc = med(times(tav["warm"])), med(times(fs["warm"])), med(times(tav["cold"])), med(times(fs["cold"]))
        paired = [float(a["t1_ms"]) / float(b["t1_ms"]) for a, b in zip(tav["warm"], fs["warm"])
                  if a["ok"] == "1" and b["ok"] == "1"]
        td = [float(r["dismiss_ms"]) for r in tav["warm"] if float(r["dismiss_ms"]) >= 0]
        fd = [float(r["dismiss_ms"]) for r in fs["warm"] if float(r["dismiss_ms"]) >= 0]
        runs = sum(len(p) for p in tav.values())
        print(f"\n## {size}  (load {min(loads):.1f}-{max(loads):.1f})")
        print(f"{'measure':<34}{'Tavimor':>10}{'Flameshot':>11}{'ratio':>8}")
        print(f"{'warm press -> shaded still, ms':<34}{tw:>10.1f}{fw:>11.1f}{tw / fw:>8.2f}  (paired median {med(paired):.2f})")
        print(f"{'first press after a start, ms':<34}{tc:>10.1f}{fc:>11.1f}{tc / fc:>8.2f}  ({tc / tw:.2f} x own warm press)")
        print(f"{'Escape -> desktop back, ms':<34}{med(td):>10.1f}{med(fd):>11.1f}{med(td) / med(fd):>8.2f}")
        print(f"stale runs (an earlier still showed): {stale(tav['warmup']) + stale(tav['warm']) + stale(tav['cold'])} of {runs}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/tavimor-latency/out")

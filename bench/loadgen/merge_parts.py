#!/usr/bin/env python3
"""One run's figures from the reports of several vesmora-loadgen processes.

A process holds at most as many players as it has descriptors, so large runs split the
players over processes started together with the same steps (each its share of every
step); their measuring windows coincide. This sums the rates, errors and connections
step by step and takes the percentiles from the merged latency distributions.

    merge_parts.py --csv steps.csv --report report.json part1.json part2.json ...

Prints the lines vesmora-loadgen prints for a step ("== N players ...", "all ...") and
exits 1 when a request erred or no answer came.
"""
import argparse
import json
import sys


def percentile(hist, q):
    """hist: sorted [(value_us, count)]; the same rank rule as Recorder::summarize."""
    n = sum(c for _, c in hist)
    if n == 0:
        return 0.0
    rank = int(q * (n - 1) + 0.5)
    seen = 0
    for v, c in hist:
        seen += c
        if seen > rank:
            return v / 1000.0
    return hist[-1][0] / 1000.0


def merge(reports):
    steps = []
    for i in range(min(len(r["steps"]) for r in reports)):
        parts = [r["steps"][i] for r in reports]
        hist = {}
        for p in parts:
            for v, c in p.get("latency_us", {}).items():
                hist[int(v)] = hist.get(int(v), 0) + c
        h = sorted(hist.items())
        step = {
            "players": sum(p["players"] for p in parts),
            "logged_in": sum(p["logged_in"] for p in parts),
            "connections_peak": sum(p["connections_peak"] for p in parts),
            "seconds": min(p["seconds"] for p in parts),
            "rate": sum(p["rate"] for p in parts),
            "errors": sum(p["errors"] for p in parts),
            "refused": sum(p["refused"] for p in parts),
            "loadgen_cpu_percent": sum(p["loadgen_cpu_percent"] for p in parts),
            "p50_ms": percentile(h, 0.50), "p95_ms": percentile(h, 0.95), "p99_ms": percentile(h, 0.99),
            "max_ms": h[-1][0] / 1000.0 if h else 0.0,
            # The first process watches the servers, the balancer and the database.
            "processes": parts[0].get("processes", {}),
        }
        steps.append(step)
    kinds = {}
    for r in reports:
        for k, n in r.get("error_kinds", {}).items():
            kinds[k] = kinds.get(k, 0) + n
    return {
        "parts": len(reports),
        "steps": steps,
        "total_errors": sum(r["total_errors"] for r in reports),
        "total_answers": sum(r["total_answers"] for r in reports),
        "error_kinds": kinds,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--csv")
    ap.add_argument("--report")
    ap.add_argument("parts", nargs="+")
    a = ap.parse_args()
    reports = []
    for path in a.parts:
        try:
            with open(path, encoding="utf-8") as f:
                reports.append(json.load(f))
        except (OSError, ValueError) as e:
            print(f"merge: {path}: {e}")
            return 1
    m = merge(reports)
    watched = list(m["steps"][0]["processes"]) if m["steps"] else []
    if a.csv:
        with open(a.csv, "w", encoding="utf-8") as f:
            f.write("# players requests_per_s p50_ms p95_ms p99_ms errors refusals loadgen_cpu" +
                    "".join(f" {w}_cpu {w}_pss_mb" for w in watched) + "\n")
            for s in m["steps"]:
                f.write(f"{s['players']} {s['rate']:.1f} {s['p50_ms']:.3f} {s['p95_ms']:.3f} {s['p99_ms']:.3f} "
                        f"{s['errors']} {s['refused']} {s['loadgen_cpu_percent']:.0f}" +
                        "".join(f" {s['processes'][w]['cpu_percent']:.0f} {s['processes'][w]['pss_mb']:.0f}"
                                for w in watched) + "\n")
    if a.report:
        with open(a.report, "w", encoding="utf-8") as f:
            json.dump(m, f, indent=1)
    for s in m["steps"]:
        print(f"\n== {s['players']} players ({s['logged_in']} logged in, at most {s['connections_peak']} "
              f"connections open), {s['seconds']:.0f} s steady, {m['parts']} simulator processes")
        print(f"{'all':<24} {'req/s':>9} {'p50 ms':>8} {'p95 ms':>8} {'p99 ms':>8} {'max ms':>8} {'errors':>7} {'refused':>8}")
        print(f"{'all':<24} {s['rate']:9.1f} {s['p50_ms']:8.2f} {s['p95_ms']:8.2f} {s['p99_ms']:8.2f} "
              f"{s['max_ms']:8.1f} {s['errors']:7d} {s['refused']:8d}")
        print(f"cpu (% of one core): loadgen {s['loadgen_cpu_percent']:.0f}%" +
              "".join(f"; {w} {s['processes'][w]['cpu_percent']:.0f}%" for w in watched))
    print(f"\n{m['total_answers']} answers, {m['total_errors']} errors")
    for k, n in sorted(m["error_kinds"].items()):
        print(f"  error {k} ×{n}")
    return 1 if m["total_errors"] > 0 or m["total_answers"] == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

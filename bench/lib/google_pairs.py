#!/usr/bin/env python3
"""Turns a Google Benchmark JSON report into RESULT lines for pairs of
benchmarks (ours against a peer): the median CPU time of the repetitions with
their spread, and the ratio. Fails, printing no figure, when a benchmark of a
pair reported an error or is missing."""
import json
import statistics
import sys

report = json.load(open(sys.argv[1]))
pairs = [p.split(":") for p in sys.argv[2:]]  # ours:peer:path
times, units = {}, {}
for b in report.get("benchmarks", []):
    if b.get("error_occurred"):
        sys.exit("benchmark failed: %s: %s" % (b.get("name"), b.get("error_message")))
    if b.get("run_type", "iteration") != "iteration":
        continue
    name = b["run_name"] if "run_name" in b else b["name"]
    times.setdefault(name.split("/")[0], []).append(b["cpu_time"])
    units[name.split("/")[0]] = b.get("time_unit", "ns")
lines = []
for ours, peer, path in pairs:
    if ours not in times or peer not in times:
        sys.exit("benchmark failed: %s or %s did not run" % (ours, peer))
    o, q = statistics.median(times[ours]), statistics.median(times[peer])
    if units[ours] != units[peer]:
        sys.exit("benchmark failed: %s and %s differ in units" % (ours, peer))
    def text(v, all_):
        return "%.1f %s (%.1f-%.1f)" % (v, units[ours], min(all_), max(all_))
    ot, pt = text(o, times[ours]), text(q, times[peer])
    lines.append("%s: ours %s, peer %s, ratio %.2f" % (path, ot, pt, o / q))
    lines.append("RESULT|%s|%s|%s|%.2f|-|-" % (path, ot, pt, o / q))
print("\n".join(lines))

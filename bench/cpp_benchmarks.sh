#!/usr/bin/env bash
# The C++ benchmarks: the function library against the C library
# (build/bin/funcs_bench) and the data engine against plain files and SQLite
# (build/bin/data_bench), each pair's result checked by the program before
# it is timed; medians of repetitions with their spread.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
bin="$root/build/bin"
reps=$([ "$quick" = 1 ] && echo 3 || echo 7)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -x "$bin/funcs_bench" ] && [ -x "$bin/data_bench" ] ||
  fail "funcs_bench and data_bench are not built (Google Benchmark is needed)"
"$bin/funcs_bench" --benchmark_repetitions="$reps" --benchmark_min_time=0.05 \
  --benchmark_format=json > "$tmp/funcs.json" 2>/dev/null || fail "funcs_bench failed"
python3 "$bench_lib/google_pairs.py" "$tmp/funcs.json" \
  "HostSqrt:LibmSqrt:SQRT through its entry point, against sqrt" \
  "HostMax3:StdMax3:MAX of three through an argument vector, against fmax" \
  "HostFormatComma12_2:CComma12_2:COMMA12.2 through the routine table, against a C comma formatter" \
  "HostRenderBest12:SnprintfG12:BEST12. rendering, against snprintf %12.10g" \
  "HostInformatComma:CReadComma:COMMA. informat, against dropping commas and strtod"
rows=$([ "$quick" = 1 ] && echo 100000 || echo 1000000)
QOR_BENCH_ROWS=$rows "$bin/data_bench" --benchmark_repetitions="$([ "$quick" = 1 ] && echo 1 || echo 3)" \
  --benchmark_format=json > "$tmp/data.json" 2>/dev/null || fail "data_bench failed"
python3 "$bench_lib/google_pairs.py" "$tmp/data.json" \
  "BM_EngineWrite:BM_StdioWrite:engine write of $rows rows, against fixed records with stdio" \
  "BM_EngineRead:BM_StdioRead:engine read of $rows rows, against fixed records with stdio" \
  "BM_EngineWrite:BM_SqliteWrite:engine write of $rows rows, against SQLite" \
  "BM_EngineRead:BM_SqliteRead:engine read of $rows rows, against SQLite"

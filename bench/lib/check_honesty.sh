#!/usr/bin/env bash
# Every benchmark bench/run knows must fail, printing no RESULT line, when
# its qor fails (always exits 1) or does nothing (always exits 0), and so
# must bench/run itself.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/.." && pwd)
mapfile -t benchmarks < <(sed -n '/^benchmarks=(/,/^)/p' "$here/run" | sed '1d;$d' | tr -d ' ')
[ "${#benchmarks[@]}" -gt 0 ] || { echo "no benchmarks found in bench/run"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#!/bin/sh\necho "RESULT|fake|1 ns|1 ns|1.00|-|-"\nexit 1\n' > "$tmp/failing-qor"
chmod +x "$tmp/failing-qor"
problems=0
for fake in "$tmp/failing-qor" /bin/true; do
  for b in "${benchmarks[@]}"; do
    case "$b" in
      *.qor) (cd "$root" && QOR=$fake BENCH_QUICK=1 "$here/lib/run_qor.sh" "bench/$b") > "$tmp/out" 2>/dev/null ;;
      *) (cd "$root" && QOR=$fake BENCH_QUICK=1 STEPS=5 RUNS=1 CALLS=1000 LINES_WRITTEN=10 SMALL=10 LARGE=20 "$here/$b") > "$tmp/out" 2>/dev/null ;;
    esac
    status=$?
    if [ "$status" -eq 0 ]; then echo "$b succeeded with QOR=$fake"; problems=1; fi
    if grep -q '^RESULT|' "$tmp/out"; then echo "$b printed a result with QOR=$fake"; problems=1; fi
  done
done
if (cd "$root" && QOR=/bin/true BENCH_SKIP_HOST=1 "$here/run" --quick) > "$tmp/table" 2>/dev/null; then
  echo "bench/run succeeded with a qor that does nothing"; problems=1
fi
if grep -Eq '^\| .*[0-9] (ns|us|s|KiB) ' "$tmp/table"; then
  echo "bench/run printed figures with a qor that does nothing"; problems=1
fi
echo "checked ${#benchmarks[@]} benchmarks"
exit "$problems"

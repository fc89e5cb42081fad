#!/usr/bin/env bash
# The host registry against a plain SQLite table doing the same reads and
# writes (build/bin/registry_bench, which checks every value it reads back);
# medians of repeated runs with their spread.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
bench="$root/build/bin/registry_bench"
[ -x "$bench" ] || fail "registry_bench is not built"
runs=$([ "$quick" = 1 ] && echo 1 || echo 5)  # each run syncs 1000 writes
w=() wp=() r=() rp=()
for _ in $(seq 1 "$runs"); do
  out=$("$bench" 2>&1) || fail "registry_bench failed: $out"
  line=$(grep -m1 '^write' <<<"$out") || fail "registry_bench reported no write"
  set -- $(sed -E 's/.*registry ([0-9.]+) us, sqlite table ([0-9.]+) us.*/\1 \2/' <<<"$line")
  w+=("$1") wp+=("$2")
  line=$(grep -m1 '^read' <<<"$out") || fail "registry_bench reported no read"
  set -- $(sed -E 's/.*registry ([0-9.]+) us, sqlite table ([0-9.]+) us.*/\1 \2/' <<<"$line")
  r+=("$1") rp+=("$2")
done
report "registry write (a transaction each), against a SQLite table" "$(spread_of us "${w[@]}")" \
  "$(spread_of us "${wp[@]}")" "$(median_of "${w[@]}")" "$(median_of "${wp[@]}")" -
report "registry read through the overlay view, against a SQLite table" "$(spread_of us "${r[@]}")" \
  "$(spread_of us "${rp[@]}")" "$(median_of "${r[@]}")" "$(median_of "${rp[@]}")" -

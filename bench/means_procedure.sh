#!/usr/bin/env bash
# PROC MEANS over ROWS observations (10,000,000 by default) with a class
# variable of 100 levels (N, SUM, MEAN, STD, MIN and MAX of one variable),
# side by side with the same aggregation written in Lua over the same data
# set (next and get by number per row, per-level tables), in the same run.
# Each level's N, SUM, MIN and MAX must agree between the two, and MEAN
# and STD to 1e-9 relative.
#
#   bench/means_procedure.sh           ROWS=200000 bench/means_procedure.sh
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
qor_quiet=("$qor" --option nosource --option nosteptimes --option nonotes)
rows=${ROWS:-$([ "$quick" = 1 ] && echo 500000 || echo 10000000)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/lib" "$tmp/work"
now() { date +%s.%N; }

cat > "$tmp/make.qor" <<QOR
libname b "$tmp/lib";
proc lua;
submit;
local d = qor.open("b.facts", "o")
d:add_vars({{name = "c", type = "N"}, {name = "x", type = "N"}})
local s = 99
for i = 1, $rows do
  s = (s * 1103515245 + 12345) % 2147483648
  d:append() d:put(1, math.floor(s / 65536) % 100 + 1) d:put(2, (s % 100003) / 7) d:update()
end
d:close()
endsubmit;
run;
QOR
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/make.qor" > /dev/null

cat > "$tmp/means.qor" <<QOR
libname b "$tmp/lib";
proc means data=b.facts noprint nway;
  class c; var x;
  output out=b.stats n=n sum=sum mean=mean std=std min=min max=max;
run;
QOR
start=$(now)
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/means.qor" > /dev/null
ours=$(awk -v a="$start" -v b="$(now)" 'BEGIN{print b - a}')

cat > "$tmp/lua.qor" <<QOR
libname b "$tmp/lib";
proc lua;
submit;
local d = qor.open("b.facts")
local n, sum, sq, lo, hi = {}, {}, {}, {}, {}
while d:next() do
  local c, x = d:get(1), d:get(2)
  if n[c] then
    n[c] = n[c] + 1 sum[c] = sum[c] + x sq[c] = sq[c] + x * x
    if x < lo[c] then lo[c] = x end
    if x > hi[c] then hi[c] = x end
  else
    n[c], sum[c], sq[c], lo[c], hi[c] = 1, x, x * x, x, x
  end
end
d:close()
local f = assert(io.open("$tmp/lua.txt", "w"))
for c = 1, 100 do
  if n[c] then
    local mean = sum[c] / n[c]
    local std = math.sqrt((sq[c] - n[c] * mean * mean) / (n[c] - 1))
    f:write(string.format("%d %d %.17g %.17g %.17g %.17g %.17g\n", c, n[c], sum[c], mean, std, lo[c], hi[c]))
  end
end
f:close()
endsubmit;
run;
QOR
start=$(now)
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/lua.qor" > /dev/null
lua=$(awk -v a="$start" -v b="$(now)" 'BEGIN{print b - a}')

cat > "$tmp/check.qor" <<QOR
libname b "$tmp/lib";
proc lua;
submit;
local d = qor.open("b.stats")
local f = assert(io.open("$tmp/ours.txt", "w"))
while d:next() do
  f:write(string.format("%d %d %.17g %.17g %.17g %.17g %.17g\n", d:get("c"), d:get("n"),
    d:get("sum"), d:get("mean"), d:get("std"), d:get("min"), d:get("max")))
end
f:close()
d:close()
endsubmit;
run;
QOR
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/check.qor" > /dev/null
# Sums differ in the last bits (ours is compensated); compare to 1e-9.
paste -d' ' "$tmp/ours.txt" "$tmp/lua.txt" | awk -v rows="$rows" '
  function off(a, b) { d = a - b; if (d < 0) d = -d; s = (a < 0 ? -a : a); return d > 1e-9 * (s > 1 ? s : 1) }
  { levels++; total += $2
    if ($1 != $8 || $2 != $9 || off($3, $10) || off($4, $11) || off($5, $12) || $6 != $13 || $7 != $14) { bad++; print > "/dev/stderr" } }
  END { if (levels != 100 || total != rows || bad) { print "PROC MEANS and Lua disagree: " levels " levels, " total " rows, " bad " differ" > "/dev/stderr"; exit 1 } }'
report "PROC MEANS of $rows rows by a class of 100 levels" "$(printf '%.2f s' "$ours")" \
  "$(printf '%.2f s' "$lua")" "$ours" "$lua" 1.0

#!/usr/bin/env bash
# PROC SORT of ROWS observations (10,000,000 by default) of three numeric
# keys, side by side with GNU sort on the same rows as text, in the same
# run, both in the same memory (SORTSIZE= and sort -S, MEMORY, 64M by
# default) and GNU sort on one thread. The sorted data set is written out
# as text and must equal what GNU sort produced, line for line.
#
#   bench/sort_procedure.sh            ROWS=200000 bench/sort_procedure.sh
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
qor_quiet=("$qor" --option nosource --option nosteptimes --option nonotes)
rows=${ROWS:-$([ "$quick" = 1 ] && echo 500000 || echo 10000000)}
memory=${MEMORY:-64M}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/lib" "$tmp/work"
now() { date +%s.%N; }

# The rows, as a data set and as text.
cat > "$tmp/make.qor" <<QOR
libname b "$tmp/lib";
proc lua;
submit;
local d = qor.open("b.keys", "o")
d:add_vars({{name = "k1", type = "N"}, {name = "k2", type = "N"}, {name = "k3", type = "N"}})
local f = assert(io.open("$tmp/keys.txt", "w"))
local x = 12345
for i = 1, $rows do
  x = (x * 1103515245 + 12345) % 2147483648
  local a, b, c = x % 1000, math.floor(x / 1000) % 1000, math.floor(x / 7) % 1000000
  d:append() d:put(1, a) d:put(2, b) d:put(3, c) d:update()
  f:write(a, ",", b, ",", c, "\n")
end
f:close()
d:close()
endsubmit;
run;
QOR
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/make.qor" > /dev/null

cat > "$tmp/sort.qor" <<QOR
libname b "$tmp/lib";
proc sort data=b.keys out=b.sorted sortsize=$memory; by k1 k2 k3; run;
QOR
start=$(now)
"${qor_quiet[@]}" --work "$tmp/work" "$tmp/sort.qor" > /dev/null
ours=$(awk -v a="$start" -v b="$(now)" 'BEGIN{print b - a}')

start=$(now)
LC_ALL=C sort -t, -k1,1n -k2,2n -k3,3n -S "$memory" --parallel=1 -T "$tmp" \
  "$tmp/keys.txt" > "$tmp/gnu.txt"
gnu=$(awk -v a="$start" -v b="$(now)" 'BEGIN{print b - a}')

# The check: the sorted data set as text equals GNU sort's lines.
cat > "$tmp/check.qor" <<QOR
libname b "$tmp/lib";
proc lua;
submit;
local d = qor.open("b.sorted")
local f = assert(io.open("$tmp/ours.txt", "w"))
while d:next() do f:write(d:get(1), ",", d:get(2), ",", d:get(3), "\n") end
f:close()
print("SORTED", d:attr("SORTEDBY"), d:attr("NOBS"))
d:close()
endsubmit;
run;
QOR
check=$("${qor_quiet[@]}" --work "$tmp/work" "$tmp/check.qor" 2>&1)
echo "$check" | grep -q "SORTED.*k1 k2 k3.*$rows" ||
  { echo "the sorted data set lacks its sort order or rows: $check" >&2; exit 1; }
cmp -s "$tmp/ours.txt" "$tmp/gnu.txt" || { echo "PROC SORT and GNU sort disagree" >&2; exit 1; }
report "PROC SORT of $rows rows by 3 numeric keys in $memory" "$(printf '%.2f s' "$ours")" \
  "$(printf '%.2f s' "$gnu")" "$ours" "$gnu" -

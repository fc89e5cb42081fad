#!/usr/bin/env bash
# Peak memory of reading a data set from Lua (next and get_value for every
# field), for a small and a large number of observations: it should not
# grow with the number of observations. The peer is a qor run that starts
# and reads nothing, so the figures show what reading adds.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
small=${SMALL:-$([ "$quick" = 1 ] && echo 20000 || echo 100000)}
large=${LARGE:-$([ "$quick" = 1 ] && echo 200000 || echo 1000000)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/lib"

cat > "$tmp/write.qor" <<'QOR'
libname bench "lib";
proc lua;
submit;
local n = tonumber((qor.symget("bench_n")))
local d = qor.open("bench.m" .. n, "o")
local defs = {}
for k = 1, 8 do defs[#defs + 1] = {name = "n" .. k, type = "N"} end
defs[#defs + 1] = {name = "c1", type = "C", length = 8}
defs[#defs + 1] = {name = "c2", type = "C", length = 8}
d:add_vars(defs)
for i = 1, n do
  d:append()
  for k = 1, 8 do d:put_value(k, i + k) end
  d:put_value(9, "alpha")
  d:put_value(10, "row")
  d:update()
end
d:close()
endsubmit;
run;
QOR

cat > "$tmp/read.qor" <<'QOR'
libname bench "lib";
proc lua;
submit;
local n = tonumber((qor.symget("bench_n")))
local names = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "c1", "c2"}
local r = qor.open("bench.m" .. n)
local rows = 0
while r:next() do
  for k = 1, 10 do local _ = r:get_value(names[k]) end
  rows = rows + 1
end
r:close()
assert(rows == n)
print("rows read", rows)
endsubmit;
run;
QOR
printf 'proc lua;\nrun;\n' > "$tmp/empty.qor"

# Peak resident set size of a command, in KiB.
peak_kib() {  # peak KiB of a qor run whose log is $1
  local log=$1; shift
  /usr/bin/time -f '%M' -o "$tmp/time.txt" "$qor" --log "$log" "$@" >/dev/null 2>&1 ||
    fail "qor $* failed"
  cat "$tmp/time.txt"
}

cd "$tmp"
for n in "$small" "$large"; do
  run_qor "$tmp/write.log" --option nosource --option nosteptimes --define "bench_n=$n" write.qor
done
e=() rs=() rl=()
for _ in $(seq 1 3); do
  v=$(peak_kib empty.log --option nosteptimes empty.qor); e+=("$v")
  v=$(peak_kib small.log --option nosource --option nosteptimes --define "bench_n=$small" read.qor)
  grep -q "rows read.*$small\$" small.log || fail "the small read did not read every row"
  rs+=("$v")
  v=$(peak_kib large.log --option nosource --option nosteptimes --define "bench_n=$large" read.qor)
  grep -q "rows read.*$large\$" large.log || fail "the large read did not read every row"
  rl+=("$v")
done
echo "peak memory of qor with an empty PROC LUA step: $(spread_of KiB "${e[@]}")"
report "peak memory reading $large against $small observations" "$(spread_of KiB "${rl[@]}")" \
  "$(spread_of KiB "${rs[@]}")" "$(median_of "${rl[@]}")" "$(median_of "${rs[@]}")" 1.1

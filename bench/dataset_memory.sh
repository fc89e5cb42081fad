#!/usr/bin/env bash
# Peak memory of reading a data set from Lua (next and get_value for every
# field), for a small and a large number of observations: it should not
# grow with the number of observations. The peer is a qor run that starts
# and reads nothing, so the figures show what reading adds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qor="$root/build/bin/qor"
small=${SMALL:-100000}
large=${LARGE:-1000000}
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
endsubmit;
run;
QOR
printf 'proc lua;\nrun;\n' > "$tmp/empty.qor"

# Peak resident set size of a command, in KiB.
peak_kib() {
  /usr/bin/time -f '%M' -o "$tmp/time.txt" "$@" >/dev/null 2>&1
  cat "$tmp/time.txt"
}

cd "$tmp"
for n in "$small" "$large"; do
  "$qor" --option nosource --option nosteptimes --define "bench_n=$n" write.qor >/dev/null 2>&1
done
empty=$(peak_kib "$qor" --option nosteptimes empty.qor)
read_small=$(peak_kib "$qor" --option nosource --option nosteptimes --define "bench_n=$small" read.qor)
read_large=$(peak_kib "$qor" --option nosource --option nosteptimes --define "bench_n=$large" read.qor)
echo "peak memory: qor with an empty PROC LUA step ${empty} KiB;" \
     "reading ${small} observations ${read_small} KiB; reading ${large} observations ${read_large} KiB;" \
     "ratio large/small $(awk "BEGIN{printf \"%.2f\", $read_large/$read_small}")"

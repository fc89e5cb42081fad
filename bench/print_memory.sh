#!/usr/bin/env bash
# Peak memory of PROC PRINT listing a data set of a small and of a large
# number of observations: it should not grow with the number of
# observations (the listing is written a page at a time). Each run's
# listing is checked: it must end with the last observation and hold one
# row per observation. The peer is a qor run of an empty PROC LUA step.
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
for k = 1, 6 do defs[#defs + 1] = {name = "n" .. k, type = "N"} end
defs[#defs + 1] = {name = "c1", type = "C", length = 8}
d:add_vars(defs)
for i = 1, n do
  d:append()
  for k = 1, 6 do d:put_value(k, i + k / 4) end
  d:put_value(7, "row")
  d:update()
end
d:close()
endsubmit;
run;
QOR
printf 'libname bench "lib";\nproc print data=bench.m&bench_n;\nrun;\n' > "$tmp/print.qor"
printf 'proc lua;\nrun;\n' > "$tmp/empty.qor"

# Peak resident set size of a command, in KiB; the command must succeed.
peak_kib() {
  /usr/bin/time -f '%M' -o "$tmp/time.txt" "$@" >/dev/null 2>"$tmp/err.txt" ||
    fail "'$*' failed: $(tail -n 3 "$tmp/err.txt")"
  cat "$tmp/time.txt"
}

# The listing of n observations: n rows, the last one numbered n.
check_listing() {
  local n=$1 file=$2 rows last
  rows=$(grep -cE '^ *[0-9]+ +[0-9.]+ ' "$file" || true)
  last=$(grep -E '^ *[0-9]+ +[0-9.]+ ' "$file" | tail -n 1 | awk '{print $1}')
  [ "$rows" = "$n" ] || fail "the listing of $n observations holds $rows rows"
  [ "$last" = "$n" ] || fail "the listing of $n observations ends at observation '$last'"
}

cd "$tmp"
for n in "$small" "$large"; do
  run_qor "$tmp/write.log" --option nosource --option nosteptimes --define "bench_n=$n" write.qor
done
empty=$(peak_kib "$qor" --option nosteptimes empty.qor)
print_small=$(peak_kib "$qor" --option nosource --option nosteptimes --option nocenter \
  --print small.lst --define "bench_n=$small" print.qor)
check_listing "$small" small.lst
print_large=$(peak_kib "$qor" --option nosource --option nosteptimes --option nocenter \
  --print large.lst --define "bench_n=$large" print.qor)
check_listing "$large" large.lst
echo "peak memory of qor with an empty PROC LUA step: ${empty} KiB"
report "PROC PRINT peak memory, $large against $small observations" "${print_large} KiB" \
  "${print_small} KiB" "$print_large" "$print_small" 1.1

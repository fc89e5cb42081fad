#!/usr/bin/env bash
# qor.sqrt and a comma12.2 formatter from Lua, side by side with Lua's own
# math.sqrt and a comma formatter written in Lua, run by lua5.2 in the same
# script. Each side's sum (and the formatter's texts) are checked.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
n=${CALLS:-$([ "$quick" = 1 ] && echo 2000000 || echo 10000000)}
runs=$([ "$quick" = 1 ] && echo 3 || echo 5)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

loop='
local function per_call(n, f)
  local start = os.clock()
  local s = f(n)
  return (os.clock() - start) / n * 1e9, s
end
-- A comma formatter in Lua: two decimals, thousands separated, right-aligned in 12.
local function lua_comma(x)
  local whole, fraction = string.format("%.2f", x):match("^(%d+)%.(%d+)$")
  local grouped = whole:reverse():gsub("(%d%d%d)", "%1,"):reverse():gsub("^,", "")
  local text = grouped .. "." .. fraction
  return string.rep(" ", 12 - #text) .. text
end
'
cat > "$tmp/lua_side.lua" <<LUA
$loop
local sqrt = math.sqrt
local t, s = per_call($n, function(n) local s = 0 for i = 1, n do s = s + sqrt(i) end return s end)
local f = per_call($((n / 10)), function(n) for i = 1, n do lua_comma(i * 1.5) end return n end)
print(string.format("SIDE %.3f %.3f %.17g %s", t, f, s, lua_comma(1234567.5)))
LUA
cat > "$tmp/qor_side.qor" <<QOR
proc lua;
submit;
$loop
local sqrt = qor.sqrt
local comma = qorf.newformat("comma12.2")
assert(comma(1234567.5) == lua_comma(1234567.5), "the formatters disagree: " .. comma(1234567.5))
local t, s = per_call($n, function(n) local s = 0 for i = 1, n do s = s + sqrt(i) end return s end)
local f = per_call($((n / 10)), function(n) for i = 1, n do comma(i * 1.5) end return n end)
print(string.format("SIDE %.3f %.3f %.17g %s", t, f, s, comma(1234567.5)))
endsubmit;
run;
QOR
qor_sqrt=() qor_format=() lua_sqrt=() lua_format=()
for _ in $(seq 1 "$runs"); do
  run_qor "$tmp/qor.log" --option nosource --option nosteptimes --option nonotes "$tmp/qor_side.qor"
  q=$(grep -m1 '^SIDE' "$tmp/qor.log") || fail "the qor side reported nothing"
  l=$(lua5.2 "$tmp/lua_side.lua") || fail "lua5.2 failed"
  read -r _ qs qf qsum qtext <<< "$q"
  read -r _ ls lf lsum ltext <<< "$l"
  [ "$qsum" = "$lsum" ] || fail "the sums of square roots differ: $qsum and $lsum"
  [ "$qtext" = "$ltext" ] || fail "the formatters disagree: $qtext and $ltext"
  qor_sqrt+=("$qs") qor_format+=("$qf") lua_sqrt+=("$ls") lua_format+=("$lf")
done
report "qor.sqrt" "$(spread_of ns "${qor_sqrt[@]}")" "$(spread_of ns "${lua_sqrt[@]}")" \
  "$(median_of "${qor_sqrt[@]}")" "$(median_of "${lua_sqrt[@]}")" 1.3
report "comma12.2 formatter (qorf.newformat)" "$(spread_of ns "${qor_format[@]}")" \
  "$(spread_of ns "${lua_format[@]}")" "$(median_of "${qor_format[@]}")" \
  "$(median_of "${lua_format[@]}")" -

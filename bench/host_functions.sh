#!/usr/bin/env bash
# qor.sqrt and a comma12.2 formatter from Lua, side by side with Lua's own
# math.sqrt and string.format, in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${CALLS:-10000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

loop='
local function per_call(n, f)
  local start = os.clock()
  f(n)
  return (os.clock() - start) / n * 1e9
end
'
cat > "$tmp/lua_side.lua" <<LUA
$loop
local sqrt, format = math.sqrt, string.format
print(per_call($n, function(n) local s = 0 for i = 1, n do s = s + sqrt(i) end end))
print(per_call($((n / 10)), function(n) for i = 1, n do format("%12.2f", i * 1.5) end end))
LUA
cat > "$tmp/qor_side.qor" <<QOR
proc lua;
submit;
$loop
local sqrt = qor.sqrt
local comma = qorf.newformat("comma12.2")
print(per_call($n, function(n) local s = 0 for i = 1, n do s = s + sqrt(i) end end))
print(per_call($((n / 10)), function(n) for i = 1, n do comma(i * 1.5) end end))
endsubmit;
run;
QOR
lua_out=($(lua5.2 "$tmp/lua_side.lua"))
qor_out=($("$root/build/bin/qor" --option nosource --option nosteptimes --option nonotes \
  "$tmp/qor_side.qor" 2>&1 | grep -E '^[0-9.]+$'))
lua_sqrt=${lua_out[0]} lua_format=${lua_out[1]} qor_sqrt=${qor_out[0]} qor_format=${qor_out[1]}
awk -v a="$qor_sqrt" -v b="$lua_sqrt" 'BEGIN{printf "qor.sqrt %.1f ns a call, math.sqrt %.1f ns: ratio %.2f\n", a, b, a/b}'
awk -v a="$qor_format" -v b="$lua_format" 'BEGIN{printf "comma12.2 formatter %.0f ns a call, string.format %.0f ns: ratio %.2f\n", a, b, a/b}'

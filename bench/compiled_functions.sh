#!/usr/bin/env bash
# A compiled function f(x) = 2*x + 1 called from Lua, side by side with the
# same function written in Lua, in the same PROC LUA step. Both sums are
# checked against the closed form, so the work is known to be done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${CALLS:-10000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/compiled.qor" <<QOR
proc zunc outlib=work.bench.f;
  function f(x);
    return (2*x + 1);
  endfunc;
run;
options cmplib=work.bench;
proc lua;
submit;
local function per_call(n, f)
  local start = os.clock()
  local s = 0
  for i = 1, n do s = s + f(i) end
  return (os.clock() - start) / n * 1e9, s
end
local expected = $n * ($n + 1) + $n
local compiled, s1 = per_call($n, qor.f)
local lua_f = function(x) return 2 * x + 1 end
local plain, s2 = per_call($n, lua_f)
assert(s1 == expected and s2 == expected, "wrong sums: " .. s1 .. " " .. s2)
print(string.format("RESULT %.1f %.1f", compiled, plain))
endsubmit;
run;
QOR
line=$("$root/build/bin/qor" --option nosource --option nosteptimes --option nonotes \
  "$tmp/compiled.qor" 2>&1 | grep '^RESULT')
set -- $line
awk -v a="$2" -v b="$3" -v n="$n" \
  'BEGIN{printf "compiled f(x) = 2*x + 1: %.1f ns a call, the same in Lua %.1f ns (%d calls): ratio %.2f\n", a, b, n, a/b}'

#!/usr/bin/env bash
# A compiled function f(x) = 2*x + 1 called from Lua, side by side with the
# same function written in Lua, in the same PROC LUA step. Both sums are
# checked against the closed form, so the work is known to be done.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
n=${CALLS:-$([ "$quick" = 1 ] && echo 2000000 || echo 10000000)}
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
ours=() peer=()
for _ in $(seq 1 "$([ "$quick" = 1 ] && echo 3 || echo 5)"); do
  run_qor "$tmp/log" --option nosource --option nosteptimes --option nonotes "$tmp/compiled.qor"
  line=$(grep -m1 '^RESULT ' "$tmp/log") || fail "the step reported nothing"
  set -- $line
  ours+=("$2") peer+=("$3")
done
report "compiled function f(x) = 2*x + 1 as qor.f" "$(spread_of ns "${ours[@]}")" \
  "$(spread_of ns "${peer[@]}")" "$(median_of "${ours[@]}")" "$(median_of "${peer[@]}")" -

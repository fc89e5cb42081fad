#!/usr/bin/env bash
# Growth: each path run at two sizes, four times apart, in the same script.
# A path linear in its input takes about four times as long at the larger
# size; the ratio of the times is printed beside the ratio of the sizes.
# Every run checks that its work was done (the last line it should log,
# the count it should reach) and the script fails when one did not.
#   bench/growth.sh          every path
#   bench/growth.sh submit   one of: lines, macros, submit, wide
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/work"
only=${1:-}

# Best wall time of three runs of a program, in milliseconds; the log of
# the last run is left in $tmp/log. Fails when the log lacks $2.
best_ms() {
  local program=$1 want=$2 best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$qor" --work "$tmp/work" --option nosource --option nosteptimes "$program" >"$tmp/log" 2>&1 || true
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  if ! grep -qF -- "$want" "$tmp/log"; then
    echo "growth: $program did not log \"$want\":" >&2
    tail -n 5 "$tmp/log" >&2
    exit 1
  fi
  echo "$best"
}

# Runs a path at sizes n and 4n: make_program SIZE FILE writes the program,
# expected SIZE is the log line that shows its work was done.
measure() {
  local name=$1 n=$2 what=$3
  local small=$n large=$((4 * n))
  "make_$name" "$small" "$tmp/$name-small.qor"
  "make_$name" "$large" "$tmp/$name-large.qor"
  local t1 t2
  t1=$(best_ms "$tmp/$name-small.qor" "$(expected_$name "$small")")
  t2=$(best_ms "$tmp/$name-large.qor" "$(expected_$name "$large")")
  # Linear growth makes the times about 4 apart; 6 leaves room for noise
  # and is still far below the 16 of a square.
  report "growth of $what, $large against $small" "${t2} ms" "${t1} ms" "$t2" \
    "$([ "$t1" -gt 0 ] && echo "$t1" || echo 1)" 6
}

# The statement reader: %put lines with no step boundary between them.
make_lines() {
  awk -v n="$1" 'BEGIN{for (i = 1; i <= n; i++) printf "%%put line %d;\n", i}' >"$2"
}
expected_lines() { echo "line $1"; }

# The macro processor: macro variables made and resolved, a macro called on
# every line, in one long stretch of open code.
make_macros() {
  awk -v n="$1" 'BEGIN{
    print "%macro next(i); %let v&i = %eval(&i + 1); %mend next;"
    for (i = 1; i <= n; i++) printf "%%next(%d) %%put &&v%d;\n", i, i
  }' >"$2"
}
expected_macros() { echo "$(( $1 + 1 ))"; }

# qor.submit of code with one piece per "run;".
make_submit() {
  cat >"$2" <<LUA
%let n = 0;
proc lua;
submit;
qor.set_quiet(true)
local piece = "%let n = %eval(&n + 1); run;\n"
qor.submit(string.rep(piece, $1))
print("pieces run: " .. qor.symget("n"))
endsubmit;
run;
LUA
}
expected_submit() { echo "pieces run: $1"; }

# Opening a member of many variables 20 times (the member is made first,
# by a run of its own that is not timed).
make_wide() {
  local v=$1
  cat >"$tmp/wide-make.qor" <<LUA
proc lua;
submit;
local defs = {}
for i = 1, $v do defs[i] = {name = "v" .. i, type = "N"} end
local d = qor.open("work.wide$v", "o")
d:add_vars(defs)
d:append()
d:update()
d:close()
endsubmit;
run;
LUA
  "$qor" --work "$tmp/work" --option nosource --option nosteptimes "$tmp/wide-make.qor" >/dev/null 2>&1
  cat >"$2" <<LUA
proc lua;
submit;
local seen = 0
for i = 1, 20 do
  local d = qor.open("work.wide$v")
  if d:nvars() == $v and d:next() then seen = seen + 1 end
  d:close()
end
print("opened with $v variables: " .. seen)
endsubmit;
run;
LUA
}
expected_wide() { echo "opened with $1 variables: 20"; }

chosen() { [ -z "$only" ] || [ "$only" = "$1" ]; }
if chosen lines; then measure lines 50000 "%put lines without a step boundary"; fi
if chosen macros; then measure macros 10000 "macro calls and references in open code"; fi
if chosen submit; then measure submit 5000 "pieces given to one qor.submit"; fi
if chosen wide; then measure wide 8000 "20 opens of a member of that many variables"; fi

#!/usr/bin/env bash
# The cost of a resumed trivial PROC LUA step, with the default options and
# with NOSOURCE NOSTEPTIMES NONOTES, side by side with lua5.2 compiling and
# running one chunk a step followed by a full collection (what a resumed
# step does with its code). Also the start-up of qor against lua5.2 -e ''.
# The last step checks that every step ran; qor's exit status is checked.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
steps=${STEPS:-$([ "$quick" = 1 ] && echo 500 || echo 2000)}
runs=${RUNS:-$([ "$quick" = 1 ] && echo 3 || echo 7)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check_step='proc lua;\nsubmit;\nif x ~= %d then error("only " .. tostring(x) .. " steps ran") end\nprint("steps checked")\nendsubmit;\nrun;\n'
printf "$check_step" 0 | sed 's/if x ~= 0 then/if x ~= nil then/' > "$tmp/empty.qor"
: > "$tmp/steps.qor"
for _ in $(seq 1 "$steps"); do
  printf 'proc lua;\nsubmit;\nx = (x or 0) + 1\nendsubmit;\nrun;\n' >> "$tmp/steps.qor"
done
printf "$check_step" "$steps" >> "$tmp/steps.qor"
cat > "$tmp/steps.lua" <<LUA
local load, collectgarbage = load, collectgarbage
for _ = 1, $steps do
  load("x = (x or 0) + 1", "=SUBMIT block")()
  collectgarbage()
end
assert(x == $steps, "the chunks did not all run")
LUA
cat > "$tmp/nothing.lua" <<LUA
x = $steps
assert(x == $steps)
LUA

quiet=(--option nosource --option nosteptimes --option nonotes)
per_step() {  # per-step microseconds of one run of each side, for these qor options
  local with without
  with=$(wall_us "$qor" "$@" --log "$tmp/log" "$tmp/steps.qor")
  grep -qx "steps checked" "$tmp/log" || fail "the steps did not all run"
  without=$(wall_us "$qor" "$@" --log "$tmp/log0" "$tmp/empty.qor")
  grep -qx "steps checked" "$tmp/log0" || fail "the empty run did not run its step"
  awk -v a="$with" -v b="$without" -v n="$steps" 'BEGIN{printf "%.2f", (a - b) / n}'
}
lua_step() {
  local with without
  with=$(wall_us lua5.2 "$tmp/steps.lua")
  without=$(wall_us lua5.2 "$tmp/nothing.lua")
  awk -v a="$with" -v b="$without" -v n="$steps" 'BEGIN{printf "%.2f", (a - b) / n}'
}
ours=() ours_quiet=() peer=() start_qor=() start_lua=()
for _ in $(seq 1 "$runs"); do
  v=$(per_step); ours+=("$v")
  v=$(per_step "${quiet[@]}"); ours_quiet+=("$v")
  v=$(lua_step); peer+=("$v")
  v=$(wall_us "$qor" --option nosteptimes --log "$tmp/log1" "$tmp/empty.qor"); start_qor+=("$v")
  v=$(wall_us lua5.2 -e ''); start_lua+=("$v")
done
# The goals are absolute (microseconds a step): the ratio column compares
# with the peer, the goal column is met when ours is within it.
absolute() {  # path, our figures, peer figures, goal in microseconds
  local path=$1 goal=$4 o p
  o=$(median_of $2); p=$(median_of $3)
  awk -v path="$path" -v ot="$(spread_of us $2)" -v pt="$(spread_of us $3)" -v o="$o" -v p="$p" -v g="$goal" 'BEGIN{
    if (p <= 0) { print "benchmark failed: the peer measured nothing" > "/dev/stderr"; exit 1 }
    met = o <= g ? "yes" : "no"
    printf "%s: ours %s a step, peer %s, ratio %.1f (goal <= %d us a step)\n", path, ot, pt, o / p, g
    printf "RESULT|%s|%s|%s|%.1f|<= %d us|%s\n", path, ot, pt, o / p, g, met }'
}
absolute "resumed PROC LUA step, default options" "${ours[*]}" "${peer[*]}" 25
absolute "resumed PROC LUA step, NOSOURCE NOSTEPTIMES NONOTES" "${ours_quiet[*]}" "${peer[*]}" 12
o=$(median_of "${start_qor[@]}"); p=$(median_of "${start_lua[@]}")
report "start-up, one empty PROC LUA step" "$(spread_of us "${start_qor[@]}")" \
  "$(spread_of us "${start_lua[@]}")" "$o" "$p" -

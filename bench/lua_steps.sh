#!/usr/bin/env bash
# Start-up and per-step cost of PROC LUA, side by side with the stand-alone
# Lua interpreter.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qor="$root/build/bin/qor"
runs=${RUNS:-20}
steps=${STEPS:-1000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf 'proc lua;\nrun;\n' > "$tmp/empty.qor"
: > "$tmp/steps.qor"
: > "$tmp/steps.lua"
for i in $(seq 1 "$steps"); do
  printf 'proc lua;\nsubmit;\nx = (x or 0) + 1\nendsubmit;\nrun;\n' >> "$tmp/steps.qor"
  printf 'x = (x or 0) + 1\n' >> "$tmp/steps.lua"
done

# Mean wall time of a command over $runs runs, in microseconds.
mean_us() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq 1 "$runs"); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

qor_empty=$(mean_us "$qor" --option nosteptimes "$tmp/empty.qor")
lua_empty=$(mean_us lua5.2 -e '')
echo "start-up: qor with one empty PROC LUA step ${qor_empty} us, lua5.2 -e '' ${lua_empty} us," \
     "ratio $(awk "BEGIN{printf \"%.1f\", $qor_empty/$lua_empty}")"

RUNS=$(( runs > 5 ? 5 : runs ))
runs=$RUNS
qor_steps=$(mean_us "$qor" --option nosteptimes "$tmp/steps.qor")
lua_steps=$(mean_us lua5.2 "$tmp/steps.lua")
per_step=$(( (qor_steps - qor_empty) / steps ))
echo "per step: ${steps} resumed PROC LUA steps in ${qor_steps} us, ${per_step} us a step;" \
     "lua5.2 runs the same ${steps} statements in ${lua_steps} us"

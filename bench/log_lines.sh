#!/usr/bin/env bash
# The cost of a log line: qor writing many lines from Lua's print to a log
# file (each line handed to the system as it is written, so a kill loses
# none), side by side with lua5.2 writing the same lines to a file, once
# buffered and once line by line.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
lines=${LINES_WRITTEN:-$([ "$quick" = 1 ] && echo 100000 || echo 300000)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

body="for i = 1, $lines do print('log line number', i, 'with some text after it') end"
printf 'proc lua;\nsubmit;\n%s\nendsubmit;\nrun;\n' "$body" > "$tmp/lines.qor"
printf '%s\n' "local out = io.open(arg[1], 'w') out:setvbuf(arg[2])
for i = 1, $lines do out:write('log line number\t', i, '\twith some text after it\n') end
out:close()" > "$tmp/lines.lua"

# Wall time of a command in microseconds.
time_us() { wall_us "$@"; }
# The work must have been done: every line is in the file.
check() {
  local got
  got=$(grep -c 'log line number' "$1") || got=0
  [ "$got" -eq "$lines" ] || fail "$1 holds $got lines, not $lines"
}

q_file=() q_err=() l_full=() l_line=()
for _ in $(seq 1 "$([ "$quick" = 1 ] && echo 3 || echo 5)"); do
  v=$(time_us "$qor" --option nosource --option nosteptimes --log "$tmp/qor.log" "$tmp/lines.qor")
  check "$tmp/qor.log"; q_file+=("$v")
  v=$(time_us sh -c "'$qor' --option nosource --option nosteptimes '$tmp/lines.qor' 2>'$tmp/qor2.log'")
  check "$tmp/qor2.log"; q_err+=("$v")
  v=$(time_us lua5.2 "$tmp/lines.lua" "$tmp/lua.log" full)
  check "$tmp/lua.log"; l_full+=("$v")
  v=$(time_us lua5.2 "$tmp/lines.lua" "$tmp/lua2.log" line)
  check "$tmp/lua2.log"; l_line+=("$v")
done
report "$lines log lines from print to a --log file, against lua5.2 line by line" \
  "$(spread_of us "${q_file[@]}")" "$(spread_of us "${l_line[@]}")" \
  "$(median_of "${q_file[@]}")" "$(median_of "${l_line[@]}")" -
report "$lines log lines from print to standard error, against lua5.2 line by line" \
  "$(spread_of us "${q_err[@]}")" "$(spread_of us "${l_line[@]}")" \
  "$(median_of "${q_err[@]}")" "$(median_of "${l_line[@]}")" -
report "$lines log lines from print to a --log file, against lua5.2 buffered" \
  "$(spread_of us "${q_file[@]}")" "$(spread_of us "${l_full[@]}")" \
  "$(median_of "${q_file[@]}")" "$(median_of "${l_full[@]}")" -

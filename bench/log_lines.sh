#!/usr/bin/env bash
# The cost of a log line: qor writing many lines from Lua's print to a log
# file (each line handed to the system as it is written, so a kill loses
# none), side by side with lua5.2 writing the same lines to a file, once
# buffered and once line by line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qor="$root/build/bin/qor"
lines=${LINES_WRITTEN:-300000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

body="for i = 1, $lines do print('log line number', i, 'with some text after it') end"
printf 'proc lua;\nsubmit;\n%s\nendsubmit;\nrun;\n' "$body" > "$tmp/lines.qor"
printf '%s\n' "local out = io.open(arg[1], 'w') out:setvbuf(arg[2])
for i = 1, $lines do out:write('log line number\t', i, '\twith some text after it\n') end
out:close()" > "$tmp/lines.lua"

# Wall time of a command in microseconds.
time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
# The work must have been done: every line is in the file.
check() {
  local got
  got=$(grep -c 'log line number' "$1")
  if [ "$got" -ne "$lines" ]; then echo "$1 holds $got lines, not $lines" >&2; exit 1; fi
}

qor_file=$(time_us "$qor" --option nosource --option nosteptimes --log "$tmp/qor.log" "$tmp/lines.qor")
check "$tmp/qor.log"
qor_stderr=$(time_us sh -c "'$qor' --option nosource --option nosteptimes '$tmp/lines.qor' 2>'$tmp/qor2.log'")
check "$tmp/qor2.log"
lua_full=$(time_us lua5.2 "$tmp/lines.lua" "$tmp/lua.log" full)
check "$tmp/lua.log"
lua_line=$(time_us lua5.2 "$tmp/lines.lua" "$tmp/lua2.log" line)
check "$tmp/lua2.log"
ratio() { awk "BEGIN{printf \"%.1f\", $1/$2}"; }
echo "$lines log lines: qor --log FILE ${qor_file} us, qor to standard error ${qor_stderr} us;" \
     "lua5.2 buffered ${lua_full} us (ratio $(ratio "$qor_file" "$lua_full")), line by line" \
     "${lua_line} us (ratio $(ratio "$qor_file" "$lua_line"))"

#!/usr/bin/env bash
# Loopback throughput of the socket functions: 100 MB sent with
# qorcore._send by one qor process and received with qorcore._receive by
# another, side by side with the same transfer between two lua5.2 processes
# using LuaSocket. Each receiver times the transfer from the accepted
# connection to the end of the stream (the host's clock in qor, LuaSocket's
# in lua5.2), and checks the byte count and the last bytes.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
chunks=${CHUNKS:-$([ "$quick" = 1 ] && echo 320 || echo 1600)}   # of 65536 bytes: 20 or 100 MB
runs=${RUNS:-$([ "$quick" = 1 ] && echo 3 || echo 5)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
total=$((chunks * 65536))

# The chunk ends with a marker so that the receiver can check the tail.
cat > "$tmp/qor_send.qor" <<QOR
proc lua;
submit;
local chunk = string.rep("x", 65530) .. "<end!>"
local c = qorcore._connect("127.0.0.1", tonumber(qor.symget("port")))
for _ = 1, $chunks do assert(qorcore._send(c, chunk) == 0) end
qorcore._close(c)
endsubmit;
run;
QOR
cat > "$tmp/qor_receive.qor" <<QOR
proc lua;
submit;
local port, server = qorcore._bind(0)
local sender = io.popen("'$qor' --option nonotes --define port=" .. port .. " '$tmp/qor_send.qor' 2>&1")
local conn = qorcore._accept(server)
local start = qor.datetime()
local count, last = 0, ""
while true do
  local bytes, n, code = qorcore._receive(conn)
  if code ~= 0 then break end
  count = count + n
  last = bytes
end
local ms = (qor.datetime() - start) * 1000
sender:close()
local ok = count == $total and last:sub(-6) == "<end!>"
print(string.format("received %d %s in %.1f ms", count, ok and "ok" or "WRONG", ms))
qorcore._close(conn)
qorcore._close(server)
endsubmit;
run;
QOR
cat > "$tmp/lua_send.lua" <<LUA
local socket = require "socket"
local chunk = string.rep("x", 65530) .. "<end!>"
local c = assert(socket.connect("127.0.0.1", tonumber(arg[1])))
for _ = 1, $chunks do assert(c:send(chunk)) end
c:close()
LUA
cat > "$tmp/lua_receive.lua" <<LUA
local socket = require "socket"
local server = assert(socket.bind("127.0.0.1", 0))
local _, port = server:getsockname()
local sender = io.popen("lua5.2 '$tmp/lua_send.lua' " .. port)
local conn = server:accept()
local start = socket.gettime()
local count, last = 0, ""
while true do
  local bytes, err, partial = conn:receive(8192)
  bytes = bytes or partial
  count = count + #bytes
  if #bytes > 0 then last = bytes end
  if err then break end
end
local ms = (socket.gettime() - start) * 1000
sender:close()
local ok = count == $total and last:sub(-6) == "<end!>"
print(string.format("received %d %s in %.1f ms", count, ok and "ok" or "WRONG", ms))
conn:close()
LUA

# Transfer times of $runs runs in milliseconds; fails unless the command
# succeeded and the receiver's check passed.
transfer_ms() {
  local out ms status
  for _ in $(seq 1 "$runs"); do
    status=0
    out=$("$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$1 exited with status $status: $out"
    ms=$(sed -n "s/^received $total ok in \([0-9.]*\) ms$/\1/p" <<<"$out")
    [ -n "$ms" ] || fail "transfer check failed: $out"
    echo "$ms"
  done
}

mapfile -t ours < <(transfer_ms "$qor" --option nosource --option nonotes "$tmp/qor_receive.qor"; echo "status $?")
[ "${ours[-1]}" = "status 0" ] || exit 1
unset 'ours[-1]'
mapfile -t peer < <(transfer_ms lua5.2 "$tmp/lua_receive.lua"; echo "status $?")
[ "${peer[-1]}" = "status 0" ] || exit 1
unset 'peer[-1]'
report "loopback $((total / 1048576)) MB through qorcore._send and _receive, against LuaSocket" \
  "$(spread_of ms "${ours[@]}")" "$(spread_of ms "${peer[@]}")" \
  "$(median_of "${ours[@]}")" "$(median_of "${peer[@]}")" -

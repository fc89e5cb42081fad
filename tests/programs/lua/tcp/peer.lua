-- A LuaSocket peer for the socket tests, run by lua5.2 beside qor:
--   lua5.2 peer.lua PORT sink        receive until the other side closes;
--                                    print the count and a checksum
--   lua5.2 peer.lua PORT source N    send N bytes of the test pattern, close
-- Every wait is bounded by a timeout, so the peer always ends.
local socket = require "socket"
local port, mode, count = tonumber(arg[1]), arg[2], tonumber(arg[3] or 0)

local function pattern(n)
  local t = {}
  for i = 1, n do t[i] = string.char(i % 251) end
  return table.concat(t)
end

local function checksum(s)
  local sum = 0
  for i = 1, #s do sum = (sum * 31 + s:byte(i)) % 1000000007 end
  return sum
end

local client = assert(socket.connect("127.0.0.1", port))
client:settimeout(20)
if mode == "sink" then
  local data, err, partial = client:receive("*a")
  data = data or partial
  print("received " .. #data .. " " .. checksum(data) .. " " .. tostring(err))
elseif mode == "source" then
  assert(client:send(pattern(count)))
  print("sent " .. count)
end
client:close()

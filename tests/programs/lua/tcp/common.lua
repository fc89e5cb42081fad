-- Helpers shared by the socket programs (loaded with dofile).
local M = {}
M.dir = os.getenv("QOR_TEST_DIR")
M.NULL = qorcore._accept(nil)  -- the null light userdata _accept gives for nothing

function M.pattern(n)
  local t = {}
  for i = 1, n do t[i] = string.char(i % 251) end
  return table.concat(t)
end

function M.checksum(s)
  local sum = 0
  for i = 1, #s do sum = (sum * 31 + s:byte(i)) % 1000000007 end
  return sum
end

-- The next connection on `server`, waiting at most about 20 seconds: the
-- server is non-blocking while it waits, the accepted socket blocks.
function M.accept(server)
  qorcore._settimeout(server, 0)
  for _ = 1, 400 do
    local c = qorcore._accept(server)
    if c ~= M.NULL then
      qorcore._settimeout(server)
      return c
    end
    os.execute("sleep 0.05")
  end
  qorcore._settimeout(server)
  error("no connection came")
end

-- Starts the LuaSocket peer; read its report with :read("*a").
function M.peer(port, mode, count)
  return assert(io.popen(string.format("lua5.2 %s/peer.lua %d %s %d", M.dir, port, mode,
                                       count or 0)))
end
return M

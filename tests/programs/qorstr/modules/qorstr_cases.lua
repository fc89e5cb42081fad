-- Table-driven checks for the qorstr program tests. A case is a row
--   { arg1, arg2, ..., n = count of arguments (when one is nil),
--     want = { results... } }      the exact results, or
--     err = "text" }                 an error whose message contains the text
-- A mismatch prints a line beginning "FAIL"; finish() prints the totals.
local M = {}
local run, failed = 0, 0

local function show(t, n)
  local parts = {}
  for i = 1, n do
    local v = t[i]
    if type(v) == "string" and #v > 40 then v = v:sub(1, 40) .. "..." end
    parts[i] = type(v) == "string" and string.format("%q", v) or tostring(v)
  end
  return "(" .. table.concat(parts, ", ") .. ")"
end

local function same(got, want)
  if got.n ~= (want.n or #want) then return false end
  for i = 1, got.n do
    if got[i] ~= want[i] then return false end
  end
  return true
end

local function fail(label, row, message)
  failed = failed + 1
  print("FAIL " .. label .. show(row, row.n or #row) .. ": " .. message)
end

-- Runs each row through f (a function or the name of a qorstr function).
function M.check(label, f, rows)
  if type(f) == "string" then f = qorstr[f] end
  for _, row in ipairs(rows) do
    run = run + 1
    local got = table.pack(pcall(f, table.unpack(row, 1, row.n or #row)))
    local ok = table.remove(got, 1)
    got.n = got.n - 1
    if row.err then
      if ok then
        fail(label, row, "no error, got " .. show(got, got.n))
      elseif not tostring(got[1]):find(row.err, 1, true) then
        fail(label, row, "error " .. tostring(got[1]))
      end
    elseif not ok then
      fail(label, row, "error " .. tostring(got[1]))
    elseif not same(got, row.want) then
      fail(label, row, "got " .. show(got, got.n) .. " want " .. show(row.want, row.want.n or #row.want))
    end
  end
end

-- Every value an iterator gives, flattened into one list.
function M.collect(iterator)
  local all = {}
  for a, b, c in iterator do
    all[#all + 1] = a
    if b ~= nil then all[#all + 1] = b end
    if c ~= nil then all[#all + 1] = c end
  end
  return table.unpack(all)
end

function M.finish()
  print(string.format("qorstr cases: %d run, %d failed", run, failed))
end

return M

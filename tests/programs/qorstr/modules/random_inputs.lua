-- Random subjects (valid and invalid byte sequences alike) and random
-- patterns: no input crashes or hangs qorstr, every error is one of the
-- library's messages, and the functions agree on how many characters a
-- text has. The generator is seeded, so a run is repeatable.
local T = require "qorstr_cases"
local pieces = ...  -- byte sequences to build subjects from
local stateful = qor.getoption("encoding") == "ISO-2022-JP"

local known = {
  "Pattern strings containing multi-byte characters and zeroes are not supported",
  "The undocumented frontier pattern (%f) is not supported in this implementation",
  "malformed pattern", "unbalanced pattern", "invalid capture index",
  "invalid pattern capture", "too many captures", "unfinished capture",
  "pattern too complex",
}
local items = { ".", "a", "%a", "%d", "%s", "%w", "%p", "%u", "%l", "%x", "%c", "%z",
  "[a-z]", "[^%s]", "[%a%d]", "*", "+", "-", "?", "^", "$", "(", ")", "()", "%b()",
  "%1", "%", "[", "]", "%f[a]", "x" }

math.randomseed(20261218)
local function subject()
  local parts = {}
  for i = 1, math.random(0, 12) do parts[i] = pieces[math.random(#pieces)] end
  return table.concat(parts)
end
local function pattern()
  local parts = {}
  for i = 1, math.random(0, 6) do parts[i] = items[math.random(#items)] end
  return table.concat(parts)
end

local function allowed(message)
  for _, text in ipairs(known) do
    if tostring(message):find(text, 1, true) then return true end
  end
  return false
end

local function try(s, p)
  local n = qorstr.len(s)
  local ok, i, j = pcall(qorstr.find, s, p)
  if not ok then return allowed(i) end
  if i ~= nil and not (1 <= i and i <= j + 1 and j <= n + 1) then return false end
  local results = {
    { pcall(qorstr.match, s, p) },
    { pcall(qorstr.gsub, s, p, "<%0>") },
    { pcall(function() local k = 0 for _ in qorstr.gmatch(s, p) do k = k + 1 end return k end) },
  }
  for _, r in ipairs(results) do
    if not r[1] and not allowed(r[2]) then return false end
  end
  return true
end

local function counts_agree(s)
  local n, walked = qorstr.len(s), 0
  for _ in qorstr.gmatch(s, ".") do walked = walked + 1 end
  local _, replaced = qorstr.gsub(s, ".", "")
  local i, j = math.random(-15, 15), math.random(-15, 15)
  local first = i < 0 and math.max(n + i + 1, 0) or i
  local last = j < 0 and math.max(n + j + 1, 0) or j
  local want = math.max(0, math.min(last, n) - math.max(first, 1) + 1)
  -- Reversed invalid fragments may meet new neighbours and form a character;
  -- stateful text keeps them apart with escapes.
  local reversed = qorstr.reverse(s)
  local reverse_ok = stateful and qorstr.len(reversed) == n or not stateful and #reversed == #s
  return n == walked and n == replaced and qorstr.len(qorstr.sub(s, i, j)) == want
     and reverse_ok and #qorstr.upper(s) == #s
     and #qorstr.lower(s) == #s and select("#", qorstr.bytes(s, i)) <= #s
end

local rows = {}
for k = 1, 400 do rows[k] = { subject(), pattern(), want = {true} } end
T.check("random patterns", try, rows)
rows = {}
for k = 1, 400 do rows[k] = { subject(), want = {true} } end
T.check("random subjects", counts_agree, rows)
T.finish()

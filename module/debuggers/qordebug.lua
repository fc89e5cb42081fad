-- qordebug: the engine the two debuggers share. It keeps the breakpoints
-- and watches, sets the line hook on the main thread and on every
-- coroutine, decides where to stop, and gives the front end (the terminal
-- of luadebug, the editor connection of debugger_qor) the frames, their
-- variables and evaluation inside a frame.
--
-- While the debugger continues with no breakpoint and no watch, no hook is
-- set at all: the code runs at full speed.
--
-- A front end is a table with a method stopped(front, event) that is
-- called while the code waits at a stop; it returns the way to go on:
-- "continue", "step", "next", "finish", "detach" or "quit" (which ends the
-- running step).

local getinfo, getlocal, setlocal = debug.getinfo, debug.getlocal, debug.setlocal
local getupvalue, setupvalue = debug.getupvalue, debug.setupvalue
local sethook, gethook = debug.sethook, debug.gethook
local running, costatus, cocreate, coresume = coroutine.running, coroutine.status,
    coroutine.create, coroutine.resume

local M = {}

-- Code of the product itself, which the debugger never stops in: the
-- embedded modules, or files of the same names that replace them.
local product_modules = { "qorext", "qordebug", "luadebug", "debugger_qor" }
local hidden = setmetatable({ ["=[C]"] = true }, { __index = function(t, source)
  local yes = false
  for _, name in ipairs(product_modules) do
    local file = name .. ".lua"
    if source == "@" .. file or source:sub(-#file - 1) == "/" .. file then yes = true end
  end
  rawset(t, source, yes)
  return yes
end })

local main_thread = debug.getregistry()[1]  -- LUA_RIDX_MAINTHREAD
local threads = setmetatable({}, { __mode = "k" })

local front = nil            -- the attached front end
local mode = "continue"      -- "continue", "step", "next" or "finish"
local origin = nil           -- thread where next or finish started
local limit = 0              -- next and finish stop when this level is gone
local breakpoints = {}       -- id -> breakpoint
local by_line = {}           -- line -> list of breakpoints at that line
local breakpoint_count = 0
local next_id = 1
local watches = {}           -- list of watches
local stopped_now = false    -- true while a front end holds a stop

-- The name a chunk is shown with: the file without its "@", the name of a
-- "=" chunk without it, a string chunk as the short source.
function M.chunk_name(source, short_src)
  local first = source:sub(1, 1)
  if first == "@" or first == "=" then return source:sub(2) end
  return short_src or source
end

-- Does a breakpoint's file name mean this chunk? The whole name, or the
-- last parts of a path ("script.lua" matches "/dir/script.lua").
local function names_chunk(bp, source)
  local cached = bp.matches[source]
  if cached ~= nil then return cached end
  local name = M.chunk_name(source)
  local file = bp.file
  local yes = name == file
  if not yes and #name > #file then
    local cut = #name - #file
    yes = name:sub(cut + 1) == file and name:sub(cut, cut) == "/"
  end
  if not yes then
    -- A relative chunk name that ends the breakpoint's full path.
    local short = name:gsub("^%./", "")
    if #file > #short then
      local cut = #file - #short
      yes = file:sub(cut + 1) == short and file:sub(cut, cut) == "/"
    end
  end
  bp.matches[source] = yes
  return yes
end

-- Stepping or watching hooks every line. With breakpoints alone only calls
-- and returns are hooked, and the line hook is on while the running
-- function's chunk has a breakpoint; with neither, no hook is set.
local function wanted_mask()
  if mode ~= "continue" or #watches > 0 then return "l" end
  if breakpoint_count > 0 then return "cr" end
  return nil
end

local chunk_has_breakpoint = {}  -- source -> boolean; emptied when breakpoints change

local function has_breakpoint(source)
  local known = chunk_has_breakpoint[source]
  if known ~= nil then return known end
  local yes = false
  if not hidden[source] then
    for _, bp in pairs(breakpoints) do
      if names_chunk(bp, source) then
        yes = true
        break
      end
    end
  end
  chunk_has_breakpoint[source] = yes
  return yes
end

local hook  -- defined below

-- Sets or removes the hook on every thread the debugger knows, leaving a
-- thread alone when a hook of Lua code is on it. The host's own count hook
-- (its step limits and interrupts, an "external hook" to Lua) gives way
-- while the debugger needs one, and is left in place when it needs none.
local function apply_hooks()
  local mask = front and wanted_mask() or nil
  local function set(thread)
    local current = gethook(thread)
    if current == hook then
      if mask then sethook(thread, hook, mask) else sethook(thread) end
    elseif mask and (current == nil or current == "external hook") then
      sethook(thread, hook, mask)
    end
  end
  set(main_thread)
  for thread in pairs(threads) do
    if costatus(thread) ~= "dead" then set(thread) end
  end
end

-- Coroutines made while the debugger is attached carry its hook.
local function track(thread)
  threads[thread] = true
  local mask = front and wanted_mask()
  if mask then sethook(thread, hook, mask) end
  return thread
end

-- As coroutine.wrap does: an error goes on to the caller, a text one with
-- the caller's position in front.
local function wrap_results(ok, ...)
  if ok then return ... end
  local e = ...
  local t = type(e)
  error(e, (t == "string" or t == "number") and 2 or 0)
end

local function install_coroutine_wrappers()
  coroutine.create = function(f) return track(cocreate(f)) end
  coroutine.wrap = function(f)
    local thread = track(cocreate(f))
    return function(...) return wrap_results(coresume(thread, ...)) end
  end
end

-- The level of frame n (0: the function the hook stopped in), counted
-- from the function that calls this one. Nil when not stopped inside the
-- hook or when there is no such frame.
local function level_of(frame)
  local level = 2
  while true do
    local info = getinfo(level, "f")
    if not info then return nil end
    if info.func == hook then
      if getinfo(level + 1 + frame, "l") then return level + frame end
      return nil
    end
    level = level + 1
  end
end

-- Looks a name up in a frame: "local" or "upvalue", its value and index.
local function lookup(frame, name)
  local level = level_of(frame)
  if not level then return nil end
  local kind, value, index
  for i = 1, 250 do
    local n, v = getlocal(level, i)
    if not n then break end
    if n == name then kind, value, index = "local", v, i end
  end
  if kind then return kind, value, index end
  local func = getinfo(level, "f").func
  for i = 1, 250 do
    local n, v = getupvalue(func, i)
    if not n then break end
    if n == name then return "upvalue", v, i end
  end
  return nil
end

-- Stores a value into a local or an upvalue of a frame; false when the
-- frame has neither of that name.
local function assign(frame, name, value)
  local level = level_of(frame)
  if not level then return false end
  local index
  for i = 1, 250 do
    local n = getlocal(level, i)
    if not n then break end
    if n == name then index = i end
  end
  if index then
    setlocal(level, index, value)
    return true
  end
  local func = getinfo(level, "f").func
  for i = 1, 250 do
    local n = getupvalue(func, i)
    if not n then break end
    if n == name then
      setupvalue(func, i, value)
      return true
    end
  end
  return false
end

-- The globals a frame sees: its _ENV, or the global table.
local function globals_of(frame)
  local kind, env = lookup(frame, "_ENV")
  if kind and type(env) == "table" then return env end
  return _G
end

-- An environment in which names are the frame's locals, then its
-- upvalues, then its globals; assignments go to the same places.
local function frame_env(frame)
  return setmetatable({}, {
    __index = function(_, name)
      local kind, value = lookup(frame, name)
      if kind then return value end
      return globals_of(frame)[name]
    end,
    __newindex = function(_, name, value)
      if not assign(frame, name, value) then globals_of(frame)[name] = value end
    end,
  })
end

local function pack(...) return { n = select("#", ...), ... } end

-- Compiles an expression (or, failing that, a statement) for a frame.
local function compile(frame, code)
  local env = frame_env(frame)
  local chunk = load("return " .. code, "=(debugger)", "t", env)
  if chunk then return chunk end
  local err
  chunk, err = load(code, "=(debugger)", "t", env)
  return chunk, err
end

-- Evaluates code in frame n: true and a packed list of its values, or
-- false and the error message.
function M.evaluate(frame, code)
  local chunk, err = compile(frame, code)
  if not chunk then return false, err end
  local results = pack(pcall(chunk))
  if not results[1] then return false, results[2] end
  return true, pack(table.unpack(results, 2, results.n))
end

-- Assigns target = expression in frame n: true, or false and the message.
function M.assign(frame, target, code)
  local chunk, err = load(target .. " = " .. code, "=(debugger)", "t", frame_env(frame))
  if not chunk then return false, err end
  local ok, message = pcall(chunk)
  if not ok then return false, message end
  return true
end

-- The locals of frame n, in order: {name=, value=}; temporaries left out.
function M.locals(frame)
  local level = level_of(frame)
  local out = {}
  if not level then return out end
  for i = 1, 250 do
    local name, value = getlocal(level, i)
    if not name then break end
    if name:sub(1, 1) ~= "(" then out[#out + 1] = { name = name, value = value } end
  end
  return out
end

-- The upvalues of frame n's function: {name=, value=}.
function M.upvalues(frame)
  local level = level_of(frame)
  local out = {}
  if not level then return out end
  local func = getinfo(level, "f").func
  for i = 1, 250 do
    local name, value = getupvalue(func, i)
    if not name then break end
    out[#out + 1] = { name = name, value = value }
  end
  return out
end

-- Describes frame n: {source=, chunk=, line=, name=, what=, func=}, or nil.
function M.frame(frame)
  local level = level_of(frame)
  if not level then return nil end
  local info = getinfo(level, "Slnf")
  return {
    source = info.source,
    chunk = M.chunk_name(info.source, info.short_src),
    line = info.currentline,
    name = info.name,
    what = info.what,
    func = info.func,
    linedefined = info.linedefined,
  }
end

-- Every frame from the stopped one down.
function M.frames()
  local out = {}
  local frame = 0
  while true do
    local f = M.frame(frame)
    if not f then break end
    out[#out + 1] = f
    frame = frame + 1
  end
  return out
end

-- Breakpoints ---------------------------------------------------------

local function add_breakpoint(file, line, label)
  chunk_has_breakpoint = {}
  local bp = { id = next_id, file = file, line = line, label = label, matches = {}, hits = 0 }
  next_id = next_id + 1
  breakpoints[bp.id] = bp
  local list = by_line[line]
  if not list then
    list = {}
    by_line[line] = list
  end
  list[#list + 1] = bp
  breakpoint_count = breakpoint_count + 1
  apply_hooks()
  return bp
end

-- A breakpoint at file:line; file is a chunk name as the log shows it
-- ("SUBMIT block", a script's path or its last parts).
function M.break_at(file, line)
  return add_breakpoint(file, line, file .. ":" .. line)
end

-- The first line of a function that holds code, and its chunk.
local function first_line(func)
  local info = getinfo(func, "SL")
  if info.what ~= "Lua" and info.what ~= "main" then return nil end
  local best
  for l in pairs(info.activelines or {}) do
    if not best or l < best then best = l end
  end
  return M.chunk_name(info.source, info.short_src), best
end

-- A breakpoint at the first line of the function that an expression
-- yields in frame n: the breakpoint, or nil and a message.
function M.break_function(frame, expression)
  local ok, values = M.evaluate(frame, expression)
  if not ok then return nil, values end
  local func = values[1]
  if type(func) ~= "function" then
    return nil, expression .. " is not a function (a " .. type(func) .. " value)"
  end
  local file, line = first_line(func)
  if not file or not line then return nil, expression .. " is not a Lua function" end
  return add_breakpoint(file, line, expression .. " (" .. file .. ":" .. line .. ")")
end

function M.breakpoints()
  local out = {}
  for _, bp in pairs(breakpoints) do out[#out + 1] = bp end
  table.sort(out, function(a, b) return a.id < b.id end)
  return out
end

-- Removes a breakpoint by id (with no id, every breakpoint and watch): the
-- count of breakpoints removed.
function M.delete(id)
  chunk_has_breakpoint = {}
  local removed = 0
  for bid, bp in pairs(breakpoints) do
    if id == nil or bid == id then
      breakpoints[bid] = nil
      local list = by_line[bp.line]
      for i = #list, 1, -1 do
        if list[i] == bp then table.remove(list, i) end
      end
      if #list == 0 then by_line[bp.line] = nil end
      removed = removed + 1
    end
  end
  breakpoint_count = breakpoint_count - removed
  if id == nil then watches = {} end
  apply_hooks()
  return removed
end

-- Watches: an expression whose change of value stops the code.

function M.watch(frame, expression)
  local chunk, err = compile(0, expression)
  if not chunk then return nil, err end
  local w = { id = #watches + 1, expression = expression, chunk = chunk }
  local ok, values = M.evaluate(frame, expression)
  if ok then w.value, w.known = values[1], true end
  watches[#watches + 1] = w
  apply_hooks()
  return w
end

function M.watches() return watches end

-- The watch whose value changed in the running frame, if any.
local function changed_watch()
  for _, w in ipairs(watches) do
    local ok, value = pcall(w.chunk)
    if ok then
      local was, known = w.value, w.known
      w.value, w.known = value, true
      if known and was ~= value then return w, was end
    end
  end
  return nil
end

-- Stopping --------------------------------------------------------------

local function resume_as(how)
  if how == "step" then
    mode = "step"
  elseif how == "next" or how == "finish" then
    -- The frames from the stopped one down, as the hook counts them.
    local depth = 0
    while level_of(depth + 1) do depth = depth + 1 end
    -- level_of counts from here; the hook's own levels are one less deep
    -- than this function's, so frame n is at hook level n + 2.
    mode = how
    origin = running()
    limit = (how == "next") and depth + 3 or depth + 2
  elseif how == "detach" then
    M.detach()
    return
  elseif how == "quit" then
    -- Ends the running step; the error this raises unwinds its code.
    M.detach()
    qorcore.exit()
  else
    mode = "continue"
  end
  apply_hooks()
  -- The function that stopped goes on without a call: its own chunk
  -- decides whether lines are hooked.
  if wanted_mask() == "cr" and front then
    local level = level_of(0)
    local info = level and getinfo(level, "S")
    if info and has_breakpoint(info.source) then sethook(hook, "crl") end
  end
end

local function stop(event)
  stopped_now = true
  local ok, how = pcall(front.stopped, front, event)
  stopped_now = false
  if not front then return end  -- the front end detached
  if not ok then
    -- A fault of the front end must not end the user's step.
    pcall(front.fault, front, how)
    how = "continue"
  end
  resume_as(how)
end

-- A call or a return while only breakpoints are set: the line hook goes
-- on or off for the function that runs now (on return, the caller). A call
-- into C keeps the mode: its return decides again.
local function follow_call(event)
  -- Level 1 is this function, 2 the hook, 3 the function called (or returning).
  local info = getinfo(event == "return" and 4 or 3, "S")
  if event ~= "return" and (not info or info.what == "C") then return end
  local on = info ~= nil and info.what ~= "C" and has_breakpoint(info.source)
  local _, mask = gethook()
  if on ~= (mask ~= nil and mask:find("l", 1, true) ~= nil) then
    sethook(hook, on and "crl" or "cr")
  end
end

hook = function(event, line)
  if event ~= "line" then
    follow_call(event)
    return
  end
  local list = by_line[line]
  if mode == "continue" and not list and #watches == 0 then return end
  local info = getinfo(2, "S")
  local source = info.source
  if hidden[source] or not front then return end
  local event_info
  if list then
    for _, bp in ipairs(list) do
      if names_chunk(bp, source) then
        bp.hits = bp.hits + 1
        event_info = { reason = "breakpoint", breakpoint = bp, line = line }
        break
      end
    end
  end
  if not event_info then
    if mode == "step" then
      event_info = { reason = "step", line = line }
    elseif mode == "next" or mode == "finish" then
      local here = running()
      if here == origin then
        if not getinfo(limit, "l") then event_info = { reason = "step", line = line } end
      elseif origin and here ~= origin then
        local status = costatus(origin)
        if status == "suspended" or status == "dead" then
          event_info = { reason = "step", line = line }
        end
      end
    end
  end
  if #watches > 0 then
    local w, was = changed_watch()
    if w and not event_info then
      event_info = { reason = "watch", watch = w, old = was, line = line }
    end
  end
  if event_info then
    event_info.thread = running()
    event_info.main = event_info.thread == main_thread
    stop(event_info)
  end
end

-- Attaching ----------------------------------------------------------------

-- Attaches a front end; with stop_first the code stops at the next line
-- that is not the product's own (the first line of the step's code).
function M.attach(new_front, stop_first)
  if not front then install_coroutine_wrappers() end
  front = new_front
  if stop_first then mode = "step" end
  apply_hooks()
end

-- Ends the debugging: every breakpoint and watch goes, no hook is left.
function M.detach()
  for id in pairs(breakpoints) do breakpoints[id] = nil end
  by_line, breakpoint_count, watches = {}, 0, {}
  chunk_has_breakpoint = {}
  mode = "continue"
  apply_hooks()
  front = nil
  apply_hooks()
end

function M.attached() return front end
function M.is_stopped() return stopped_now end

-- The lines of a chunk's text, when the debugger can find it: files named
-- by "@" chunks, the running step's SUBMIT block (or its assignments), and
-- code loaded from strings.
local file_cache = {}

local function split_lines(text)
  local lines = {}
  for l in (text .. "\n"):gmatch("([^\n]*)\n") do lines[#lines + 1] = (l:gsub("\r$", "")) end
  if text:sub(-1) == "\n" then lines[#lines] = nil end
  return lines
end

-- Do the active lines of a chunk fit a text? Every line with code must be
-- a line of the text that is not blank.
local function fits(lines, active)
  for l in pairs(active) do
    local text = lines[l]
    if not text or not text:find("%S") then return false end
  end
  return true
end

function M.source_lines(source, func)
  local first = source:sub(1, 1)
  if source == "=SUBMIT block" then
    local block, assignments = qorcore.step_code()
    if block and assignments and func then
      local active = getinfo(func, "L").activelines or {}
      local lines = split_lines(block)
      if fits(lines, active) then return lines end
      return split_lines(assignments)
    end
    if block or assignments then return split_lines(block or assignments) end
    return nil
  end
  if hidden[source] then return nil end
  if first == "@" then
    local path = source:sub(2)
    local cached = file_cache[path]
    if cached then return cached end
    local f = io.open(path, "rb")
    if not f then return nil end
    local text = f:read("*a")
    f:close()
    cached = split_lines(text or "")
    file_cache[path] = cached
    return cached
  end
  if first == "=" then return nil end
  return split_lines(source)
end

-- A value as a short text: strings quoted, tables with their first few
-- fields; nothing here runs a metamethod but a protected __tostring.
function M.describe(value, depth)
  local t = type(value)
  if t == "string" then
    if #value > 200 then return string.format("%q", value:sub(1, 200)) .. "... (" .. #value .. " bytes)" end
    return string.format("%q", value)
  end
  if t == "table" then
    local mt = getmetatable(value)
    if mt ~= nil and type(mt) == "table" and rawget(mt, "__tostring") then
      local ok, text = pcall(tostring, value)
      if ok and type(text) == "string" then return text end
    end
    if (depth or 0) >= 1 then return "{...}" end
    local parts, n = {}, 0
    local length = rawlen(value)
    for i = 1, math.min(length, 8) do
      parts[i] = M.describe(rawget(value, i), (depth or 0) + 1)
      n = i
    end
    if length > 8 then return "{" .. table.concat(parts, ", ") .. ", ...}" end
    for k, v in next, value do
      if type(k) == "number" and k >= 1 and k <= length and k % 1 == 0 then goto continue end
      n = n + 1
      if n > 8 then
        parts[#parts + 1] = "..."
        break
      end
      local key = type(k) == "string" and k:match("^[%a_][%w_]*$") and k or "[" .. M.describe(k, 1) .. "]"
      parts[#parts + 1] = key .. " = " .. M.describe(v, (depth or 0) + 1)
      ::continue::
    end
    return "{" .. table.concat(parts, ", ") .. "}"
  end
  if t == "number" or t == "boolean" or t == "nil" then return tostring(value) end
  local ok, text = pcall(tostring, value)
  return ok and tostring(text) or t
end

return M

-- luadebug: the terminal debugger that PROC LUA DEBUG starts. It stops
-- before the first line of the step's code and reads commands: from the
-- file that the macro variable LUADEBUG_COMMANDS names, else from standard
-- input. Its output goes to the log when the commands come from a file,
-- else to standard error. With LUADEBUG_OUTPUT naming a file, the output and
-- the log of the code being debugged go to that file instead.

local engine = require "qordebug"

-- What lasts from one DEBUG step to the next: the command source and the
-- output, kept in the registry because the step loads this module afresh.
local registry = debug.getregistry()
local session = registry["qor.lua.luadebug"]
if not session then
  session = {}
  registry["qor.lua.luadebug"] = session
end

local function macro(name)
  local ok, value = pcall(qor.symget, name)
  if not ok or value == nil then return nil end
  value = tostring(value)
  if value == "" then return nil end
  return value
end

local function log_line(text)
  qorxp.logf("%s", text)
end

-- Writes text, one call per line, where the debugger's output goes.
local function say(text)
  text = tostring(text)
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    if session.to_log then
      log_line(line)
    else
      io.stderr:write(line, "\n")
    end
  end
  if not session.to_log then io.stderr:flush() end
end

local function note(text)
  qorxp.logf("%3z%s", text)
end

-- Opens the command source and the output for this step.
local function open_session()
  local commands = macro("LUADEBUG_COMMANDS")
  if not session.opened or commands ~= session.commands_name then
    session.opened = true
    if session.input and session.input ~= io.stdin then session.input:close() end
    session.input, session.commands_name = nil, commands
    if commands then
      local f, err = io.open(commands, "r")
      if not f then
        qorxp.logf("%2z%s", "luadebug: cannot read the commands file: " .. tostring(err))
      end
      session.input = f
    else
      session.input = io.stdin
    end
  end
  session.to_log = commands ~= nil
  local output = macro("LUADEBUG_OUTPUT")
  if output and output ~= session.output_name then
    local ok, hostobjects = pcall(require, "hostobjects")
    local stream, err
    if ok then stream, err = hostobjects.stream(output) else err = hostobjects end
    if stream then
      local installed, why = pcall(qorcore.install_debug_log_handler, stream, stream)
      if installed then
        session.output_name = output
      else
        qorxp.logf("%2z%s", "luadebug: the log cannot go to " .. output .. ": " .. tostring(why))
      end
    else
      qorxp.logf("%2z%s", "luadebug: " .. tostring(err))
    end
  end
  if session.output_name then session.to_log = true end
end

local function read_command()
  local input = session.input
  if not input then return nil end
  if not session.to_log then
    io.stderr:write("(luadebug) ")
    io.stderr:flush()
  end
  local line = input:read("*l")
  if line == nil then
    if not session.to_log then io.stderr:write("\n") end  -- end the prompt's line
    return nil
  end
  line = line:gsub("\r$", "")
  if session.to_log then say("(luadebug) " .. line) end
  return line
end

local help_text = [[
luadebug commands:
  step (s)            run to the next line, into called functions
  next (n)            run to the next line of this function or its callers
  finish (f)          run until this function returns
  continue (c)        run to the next breakpoint or watch
  break FILE:LINE     stop at a line ("break SUBMIT block:3", "break lib.lua:10")
  break LINE          stop at a line of the current chunk
  break FUNCTION      stop at the first line of a function ("break helper")
  delete [N]          remove breakpoint N, or every breakpoint and watch
  breakpoints         list the breakpoints and watches
  list [LINE]         show the source around the current line (or LINE)
  print EXPR (p)      evaluate EXPR in the frame: locals, upvalues, globals
  set VAR = EXPR      assign to a local, upvalue, global or field
  locals              the locals of the frame
  upvalues            the upvalues of the frame's function
  bt                  the call stack
  frame N             select frame N of the call stack (0 is where the code stopped)
  watch EXPR          stop when the value of EXPR changes
  help (h)            this list
  quit (q)            end the step here; the Lua state stays as it is]]

local function position(f)
  if not f then return "?" end
  if f.line and f.line > 0 then return f.chunk .. ":" .. f.line end
  return f.chunk
end

local function show_line(f, line)
  if not f then return end
  local lines = engine.source_lines(f.source, f.func)
  local text = lines and lines[line]
  if text then say(string.format("%5d  %s", line, text)) end
end

local function list_source(f, center)
  if not f then
    say("luadebug: no frame")
    return
  end
  local lines = engine.source_lines(f.source, f.func)
  if not lines then
    say("luadebug: the source of " .. f.chunk .. " is not available")
    return
  end
  center = center or f.line
  local first = math.max(1, center - 5)
  local last = math.min(#lines, center + 5)
  for l = first, last do
    local mark = (l == f.line) and "=>" or "  "
    say(string.format("%s%4d  %s", mark, l, lines[l]))
  end
end

local function show_values(list, empty)
  if #list == 0 then
    say(empty)
    return
  end
  for _, v in ipairs(list) do say("  " .. v.name .. " = " .. engine.describe(v.value)) end
end

local function show_results(ok, values)
  if not ok then
    say("luadebug: error: " .. tostring(values))
    return
  end
  if values.n == 0 then
    say("(no value)")
    return
  end
  local parts = {}
  for i = 1, values.n do parts[i] = engine.describe(values[i]) end
  say(table.concat(parts, ", "))
end

local function backtrace(current)
  for i, f in ipairs(engine.frames()) do
    local n = i - 1
    local what = f.name and ("in function " .. f.name)
        or (f.what == "main" and "in the main chunk") or (f.what == "C" and "in a C function")
        or "in a function"
    say(string.format("%s#%d  %s %s", n == current and ">" or " ", n, position(f), what))
  end
end

local function set_breakpoint(arg, current)
  local file, line = arg:match("^(.-):(%d+)$")
  local bp, err
  if file and file ~= "" then
    bp = engine.break_at(file, tonumber(line))
  elseif arg:match("^%d+$") then
    local f = engine.frame(current)
    if not f then
      say("luadebug: no current chunk for line " .. arg)
      return
    end
    bp = engine.break_at(f.chunk, tonumber(arg))
  elseif arg ~= "" then
    bp, err = engine.break_function(current, arg)
  else
    err = "break needs FILE:LINE, a LINE or a function"
  end
  if bp then
    say("luadebug: breakpoint " .. bp.id .. " at " .. bp.label)
  else
    say("luadebug: " .. tostring(err))
  end
end

local function list_breakpoints()
  local any = false
  for _, bp in ipairs(engine.breakpoints()) do
    say(string.format("  breakpoint %d at %s (hit %d times)", bp.id, bp.label, bp.hits))
    any = true
  end
  for _, w in ipairs(engine.watches()) do
    say(string.format("  watch %d: %s = %s", w.id, w.expression,
      w.known and engine.describe(w.value) or "(unknown)"))
    any = true
  end
  if not any then say("  no breakpoints and no watches") end
end

local front = {}

function front.fault(_, message)
  say("luadebug: internal error: " .. tostring(message) .. "; the code runs on")
end

local steps = { step = "step", s = "step", next = "next", n = "next", finish = "finish",
  f = "finish", continue = "continue", c = "continue", cont = "continue" }

function front.stopped(_, event)
  local top = engine.frame(0)
  local where = position(top)
  if not event.main then where = where .. " (in a coroutine)" end
  if event.reason == "breakpoint" then
    say("luadebug: breakpoint " .. event.breakpoint.id .. " at " .. where)
  elseif event.reason == "watch" then
    say("luadebug: watch " .. event.watch.id .. ": " .. event.watch.expression .. " changed from "
      .. engine.describe(event.old) .. " to " .. engine.describe(event.watch.value) .. " at " .. where)
  else
    say("luadebug: stopped at " .. where)
  end
  if top then show_line(top, top.line) end
  local current = 0
  local last_step
  while true do
    local line = read_command()
    if line == nil then
      note("luadebug: no more debugger commands; the code runs on without the debugger.")
      return "detach"
    end
    local command, arg = line:match("^%s*(%S*)%s*(.-)%s*$")
    if command == "" and last_step then command = last_step end
    if command == "" then
      -- an empty line does nothing
    elseif steps[command] then
      if steps[command] ~= "continue" then last_step = command end
      return steps[command]
    elseif command == "quit" or command == "q" then
      note("luadebug: quit; the step ends here. The Lua state stays as it is.")
      return "quit"
    elseif command == "help" or command == "h" or command == "?" then
      say(help_text)
    elseif command == "break" or command == "b" then
      set_breakpoint(arg, current)
    elseif command == "delete" or command == "d" then
      if arg == "" then
        say("luadebug: " .. engine.delete() .. " breakpoints deleted, and every watch")
      elseif tonumber(arg) then
        local n = engine.delete(tonumber(arg))
        say(n > 0 and ("luadebug: breakpoint " .. arg .. " deleted") or ("luadebug: no breakpoint " .. arg))
      else
        say("luadebug: delete takes a breakpoint number")
      end
    elseif command == "breakpoints" or command == "info" then
      list_breakpoints()
    elseif command == "list" or command == "l" then
      list_source(engine.frame(current), tonumber(arg))
    elseif command == "print" or command == "p" then
      if arg == "" then say("luadebug: print needs an expression") else show_results(engine.evaluate(current, arg)) end
    elseif command == "set" then
      local target, value = arg:match("^([^=]-)%s*=%s*(.+)$")
      if not target or target == "" then
        say("luadebug: set needs VAR = EXPR")
      else
        local ok, err = engine.assign(current, target, value)
        if ok then
          show_results(engine.evaluate(current, target))
        else
          say("luadebug: error: " .. tostring(err))
        end
      end
    elseif command == "locals" then
      show_values(engine.locals(current), "  no locals")
    elseif command == "upvalues" then
      show_values(engine.upvalues(current), "  no upvalues")
    elseif command == "bt" or command == "backtrace" or command == "where" then
      backtrace(current)
    elseif command == "frame" then
      local n = tonumber(arg)
      local f = n and engine.frame(n)
      if f then
        current = n
        say(string.format("#%d  %s", n, position(f)))
        show_line(f, f.line)
      else
        say("luadebug: no frame " .. arg)
      end
    elseif command == "watch" or command == "w" then
      if arg == "" then
        say("luadebug: watch needs an expression")
      else
        local w, err = engine.watch(current, arg)
        if w then
          say("luadebug: watch " .. w.id .. ": " .. arg .. " = "
            .. (w.known and engine.describe(w.value) or "(unknown)"))
        else
          say("luadebug: error: " .. tostring(err))
        end
      end
    else
      say("luadebug: unknown command '" .. command .. "' (help lists the commands)")
    end
  end
end

-- PROC LUA DEBUG calls this before the step's code runs.
function luadebug()
  open_session()
  -- A step with no code of its own does not stop in the next step's code.
  local block, assignments, script = qorcore.step_code()
  engine.attach(front, (block or assignments or script) ~= nil)
end

return { front = front }

-- debugger_qor: the remote debugger. init(host, port, platform) connects
-- out to an editor that listens at host:port and speaks the Debug Adapter
-- Protocol with it: JSON messages, each after a "Content-Length: N" header
-- and an empty line. The editor sets breakpoints, steps, reads the call
-- stack, scopes and variables, evaluates expressions, and receives the log
-- of the code as output events.
--
-- A connection that breaks ends the debugging with a warning; the code
-- runs on.

local engine = require "qordebug"

local M = {}

-- JSON ------------------------------------------------------------------

local json = {}
local array_mark = {}

-- A table that encodes as a JSON array even when it is empty.
function json.array(t)
  return setmetatable(t or {}, array_mark)
end

local escapes = { ['"'] = '\\"', ["\\"] = "\\\\", ["\b"] = "\\b", ["\f"] = "\\f",
  ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t" }

local function encode_string(s)
  return '"' .. s:gsub('[%c"\\]', function(c)
    return escapes[c] or string.format("\\u%04x", c:byte())
  end) .. '"'
end

local function is_array(t)
  if getmetatable(t) == array_mark then return true end
  local n = #t
  if n == 0 then return false end
  local count = 0
  for _ in pairs(t) do count = count + 1 end
  return count == n
end

function json.encode(value)
  local t = type(value)
  if t == "nil" then return "null" end
  if t == "boolean" then return value and "true" or "false" end
  if t == "number" then
    if value ~= value or value == math.huge or value == -math.huge then return "null" end
    if value == math.floor(value) and math.abs(value) < 2 ^ 53 then
      return string.format("%d", value)
    end
    return string.format("%.17g", value)
  end
  if t == "string" then return encode_string(value) end
  if t == "table" then
    local parts = {}
    if is_array(value) then
      for i = 1, #value do parts[i] = json.encode(value[i]) end
      return "[" .. table.concat(parts, ",") .. "]"
    end
    for k, v in pairs(value) do
      parts[#parts + 1] = encode_string(tostring(k)) .. ":" .. json.encode(v)
    end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return encode_string(tostring(value))
end

local function utf8_char(code)
  if code < 0x80 then return string.char(code) end
  if code < 0x800 then return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40) end
  if code < 0x10000 then
    return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40,
      0x80 + code % 0x40)
  end
  return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
    0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

-- Decodes one JSON text: the value, or nil and a message.
function json.decode(text)
  local at = 1
  local function fail(what) error({ json = what .. " at byte " .. at }, 0) end
  local function skip() at = text:find("[^ \t\r\n]", at) or #text + 1 end
  local value
  local function str()
    at = at + 1
    local out = {}
    while true do
      local stop = text:find('["\\]', at)
      if not stop then fail("unterminated string") end
      out[#out + 1] = text:sub(at, stop - 1)
      at = stop
      if text:sub(at, at) == '"' then
        at = at + 1
        return table.concat(out)
      end
      local e = text:sub(at + 1, at + 1)
      if e == "u" then
        local code = tonumber(text:sub(at + 2, at + 5), 16)
        if not code then fail("bad \\u escape") end
        at = at + 6
        if code >= 0xD800 and code < 0xDC00 and text:sub(at, at + 1) == "\\u" then
          local low = tonumber(text:sub(at + 2, at + 5), 16)
          if low and low >= 0xDC00 and low < 0xE000 then
            code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
            at = at + 6
          end
        end
        out[#out + 1] = utf8_char(code)
      else
        local map = { b = "\b", f = "\f", n = "\n", r = "\r", t = "\t", ['"'] = '"', ["\\"] = "\\", ["/"] = "/" }
        if not map[e] then fail("bad escape") end
        out[#out + 1] = map[e]
        at = at + 2
      end
    end
  end
  value = function()
    skip()
    local c = text:sub(at, at)
    if c == "{" then
      at = at + 1
      local obj = {}
      skip()
      if text:sub(at, at) == "}" then
        at = at + 1
        return obj
      end
      while true do
        skip()
        if text:sub(at, at) ~= '"' then fail("expected a key") end
        local k = str()
        skip()
        if text:sub(at, at) ~= ":" then fail("expected ':'") end
        at = at + 1
        obj[k] = value()
        skip()
        local sep = text:sub(at, at)
        at = at + 1
        if sep == "}" then return obj end
        if sep ~= "," then fail("expected ',' or '}'") end
      end
    elseif c == "[" then
      at = at + 1
      local arr = json.array()
      skip()
      if text:sub(at, at) == "]" then
        at = at + 1
        return arr
      end
      while true do
        arr[#arr + 1] = value()
        skip()
        local sep = text:sub(at, at)
        at = at + 1
        if sep == "]" then return arr end
        if sep ~= "," then fail("expected ',' or ']'") end
      end
    elseif c == '"' then
      return str()
    elseif text:find("^true", at) then
      at = at + 4
      return true
    elseif text:find("^false", at) then
      at = at + 5
      return false
    elseif text:find("^null", at) then
      at = at + 4
      return nil
    else
      local number = text:match("^-?%d+%.?%d*[eE]?[-+]?%d*", at)
      if not number or number == "" then fail("unexpected character") end
      at = at + #number
      local n = tonumber(number)
      if not n then fail("bad number") end
      return n
    end
  end
  local ok, result = pcall(function()
    local v = value()
    skip()
    if at <= #text then fail("text after the value") end
    return v
  end)
  if ok then return result end
  if type(result) == "table" and result.json then return nil, result.json end
  return nil, tostring(result)
end

M.json = json

-- The connection -----------------------------------------------------------

local socket = nil
local buffer = ""
local seq = 0
local log_file = nil    -- the file the diverted log goes to
local log_offset = 0

local function warn(text)
  pcall(qorxp.logf, "%2z%s", text)
end

local function close_connection()
  if socket then pcall(qorcore._close, socket) end
  socket = nil
  buffer = ""
end

-- The log the code wrote since the last look, from the diverted log's file.
local function take_log()
  if not log_file then return nil end
  local f = io.open(log_file, "rb")
  if not f then return nil end
  f:seek("set", log_offset)
  local text = f:read("*a")
  f:close()
  if not text or text == "" then return nil end
  log_offset = log_offset + #text
  return text
end

local function stop_log()
  if not log_file then return end
  pcall(qorcore.close_debug_log)
  os.remove(log_file)
  log_file = nil
end

local lost  -- defined below

local function send_raw(message)
  if not socket then return false end
  local body = json.encode(message)
  local status = qorcore._send(socket, "Content-Length: " .. #body .. "\r\n\r\n" .. body)
  if status ~= 0 then
    lost("sending failed with status " .. tostring(status))
    return false
  end
  return true
end

local function send(message)
  seq = seq + 1
  message.seq = seq
  return send_raw(message)
end

local function event(name, body)
  return send({ type = "event", event = name, body = body })
end

-- Sends what the code logged as output events.
local function forward_log()
  local text = take_log()
  if text then event("output", { category = "stdout", output = text }) end
end

-- Reads one message; nil when the connection is gone.
local function receive()
  while socket do
    local header_end = buffer:find("\r\n\r\n", 1, true)
    if header_end then
      local length = tonumber(buffer:sub(1, header_end):match("[Cc]ontent%-[Ll]ength:%s*(%d+)"))
      if not length then
        lost("a message came without a Content-Length header")
        return nil
      end
      local body_start = header_end + 4
      if #buffer >= body_start + length - 1 then
        local body = buffer:sub(body_start, body_start + length - 1)
        buffer = buffer:sub(body_start + length)
        local message, err = json.decode(body)
        if type(message) ~= "table" then
          lost("a message is not valid JSON (" .. tostring(err) .. ")")
          return nil
        end
        return message
      end
    end
    local bytes, count, status = qorcore._receive(socket)
    if status ~= 0 or count == 0 then
      lost(status == -2143301628 and "the editor closed the connection"
        or "receiving failed with status " .. tostring(status))
      return nil
    end
    buffer = buffer .. bytes
  end
  return nil
end

local function respond(request, body, failure)
  return send({
    type = "response", request_seq = request.seq, command = request.command,
    success = failure == nil, message = failure, body = body or {},
  })
end

-- Requests ---------------------------------------------------------------

local references = {}     -- variablesReference -> what it shows
local next_reference = 1
local source_files = {}   -- breakpoint key -> ids of its breakpoints
local source_refs = {}    -- sourceReference -> chunk source
local source_ref_of = {}

local function reference(what)
  local id = next_reference
  next_reference = next_reference + 1
  references[id] = what
  return id
end

local function variable(name, value)
  local ref = 0
  if type(value) == "table" then ref = reference({ kind = "table", value = value }) end
  return { name = tostring(name), value = engine.describe(value), type = type(value),
    variablesReference = ref }
end

local function dap_source(f)
  local source = { name = f.chunk }
  if f.source:sub(1, 1) == "@" then
    source.path = f.chunk
  elseif f.what ~= "C" then
    local ref = source_ref_of[f.source]
    if not ref then
      ref = #source_refs + 1
      source_refs[ref] = { source = f.source, func = f.func }
      source_ref_of[f.source] = ref
    end
    source.sourceReference = ref
  end
  return source
end

local handlers = {}
local front = {}

function handlers.initialize(request)
  respond(request, {
    supportsConfigurationDoneRequest = true,
    supportsEvaluateForHovers = true,
    supportsSetVariable = true,
  })
  event("initialized", {})
end

-- With stopOnEntry the code stops at its first line.
function handlers.launch(request)
  if (request.arguments or {}).stopOnEntry then front.entry = true end
  respond(request)
end
handlers.attach = handlers.launch
function handlers.setExceptionBreakpoints(request) respond(request, { breakpoints = json.array() }) end

function handlers.setBreakpoints(request)
  local args = request.arguments or {}
  local src = args.source or {}
  local file = src.path or src.name
  if not file then return respond(request, nil, "the source has neither a path nor a name") end
  for _, id in ipairs(source_files[file] or {}) do engine.delete(id) end
  local ids, result = {}, json.array()
  local wanted = args.breakpoints or {}
  if #wanted == 0 and args.lines then
    for _, l in ipairs(args.lines) do wanted[#wanted + 1] = { line = l } end
  end
  for _, b in ipairs(wanted) do
    local line = tonumber(b.line)
    if line then
      local bp = engine.break_at(file, line)
      ids[#ids + 1] = bp.id
      result[#result + 1] = { id = bp.id, verified = true, line = line, source = src }
    end
  end
  source_files[file] = ids
  respond(request, { breakpoints = result })
end

function handlers.threads(request)
  respond(request, { threads = json.array({ { id = 1, name = "Lua" } }) })
end

function handlers.stackTrace(request)
  local frames = json.array()
  if engine.is_stopped() then
    for i, f in ipairs(engine.frames()) do
      local name = f.name or (f.what == "main" and "main chunk") or (f.what == "C" and "[C]") or "?"
      frames[#frames + 1] = { id = i, name = name, source = dap_source(f),
        line = math.max(f.line or 0, 0), column = 1 }
    end
  end
  respond(request, { stackFrames = frames, totalFrames = #frames })
end

function handlers.scopes(request)
  local frame = ((request.arguments or {}).frameId or 1) - 1
  respond(request, { scopes = json.array({
    { name = "Locals", variablesReference = reference({ kind = "locals", frame = frame }), expensive = false },
    { name = "Upvalues", variablesReference = reference({ kind = "upvalues", frame = frame }), expensive = false },
    { name = "Globals", variablesReference = reference({ kind = "table", value = _G }), expensive = true },
  }) })
end

function handlers.variables(request)
  local what = references[(request.arguments or {}).variablesReference]
  local out = json.array()
  if what then
    if what.kind == "locals" or what.kind == "upvalues" then
      local list = what.kind == "locals" and engine.locals(what.frame) or engine.upvalues(what.frame)
      for _, v in ipairs(list) do out[#out + 1] = variable(v.name, v.value) end
    elseif what.kind == "table" then
      local keys = {}
      for k in next, what.value do keys[#keys + 1] = k end
      table.sort(keys, function(a, b)
        local ta, tb = type(a), type(b)
        if ta ~= tb then return ta < tb end
        if ta == "number" or ta == "string" then return a < b end
        return tostring(a) < tostring(b)
      end)
      for _, k in ipairs(keys) do out[#out + 1] = variable(k, rawget(what.value, k)) end
    end
  end
  respond(request, { variables = out })
end

function handlers.setVariable(request)
  local args = request.arguments or {}
  local what = references[args.variablesReference]
  if not what or what.kind ~= "locals" and what.kind ~= "upvalues" then
    return respond(request, nil, "only locals and upvalues can be set")
  end
  local ok, err = engine.assign(what.frame, args.name, args.value)
  if not ok then return respond(request, nil, tostring(err)) end
  local _, values = engine.evaluate(what.frame, args.name)
  respond(request, { value = engine.describe(values and values[1]) })
end

function handlers.evaluate(request)
  local args = request.arguments or {}
  local frame = (args.frameId or 1) - 1
  local ok, values = engine.evaluate(frame, args.expression or "")
  if not ok then return respond(request, nil, tostring(values)) end
  local first = values[1]
  local parts = {}
  for i = 1, values.n do parts[i] = engine.describe(values[i]) end
  local ref = type(first) == "table" and reference({ kind = "table", value = first }) or 0
  respond(request, { result = table.concat(parts, ", "), type = type(first), variablesReference = ref })
end

function handlers.source(request)
  local args = request.arguments or {}
  local ref = args.sourceReference or (args.source or {}).sourceReference
  local entry = source_refs[ref]
  local lines = entry and engine.source_lines(entry.source, entry.func)
  if not lines then return respond(request, nil, "the source is not available") end
  respond(request, { content = table.concat(lines, "\n") })
end

local resume_commands = { continue = "continue", next = "next", stepIn = "step", stepOut = "finish" }

-- Serves requests until one lets the code run: the way it goes on.
local function serve(until_configured)
  while socket do
    forward_log()
    local request = receive()
    if not request then return "detach" end
    if request.type == "request" then
      local command = request.command
      local how = resume_commands[command]
      if how and not until_configured then
        respond(request, command == "continue" and { allThreadsContinued = true } or nil)
        references, next_reference = {}, 1
        return how
      elseif command == "disconnect" then
        forward_log()
        respond(request)
        M.finish()
        return "detach"
      elseif command == "configurationDone" then
        respond(request)
        if until_configured then return "continue" end
      elseif handlers[command] then
        local ok, err = pcall(handlers[command], request)
        if not ok then respond(request, nil, "debugger_qor: " .. tostring(err)) end
      elseif how then
        respond(request, nil, "the code is not stopped")
      else
        respond(request, nil, "unsupported request " .. tostring(command))
      end
    end
  end
  return "detach"
end

-- The front end for the engine ------------------------------------------------

local reasons = { breakpoint = "breakpoint", step = "step", watch = "data breakpoint" }

function front.stopped(_, ev)
  forward_log()
  local reason = front.entry and "entry" or reasons[ev.reason] or "step"
  front.entry = nil
  local body = { reason = reason, threadId = 1, allThreadsStopped = true }
  if ev.breakpoint then body.hitBreakpointIds = json.array({ ev.breakpoint.id }) end
  if not event("stopped", body) then return "detach" end
  return serve(false)
end

function front.fault(_, message)
  warn("debugger_qor: internal error: " .. tostring(message) .. "; the code runs on")
end

-- Ends the debugging session: the log goes back to the log, the engine lets
-- go, the connection is closed.
function M.finish()
  forward_log()
  stop_log()
  close_connection()
  if engine.attached() == front then engine.detach() end
end

lost = function(why)
  if not socket then return end
  close_connection()
  forward_log()
  stop_log()
  warn("debugger_qor: the connection to the editor is lost (" .. why
    .. "); the code runs on without the debugger.")
  if engine.attached() == front then engine.detach() end
end

-- Connects in a step of its own: a connection that cannot be made ends
-- that step (with the TCP library's error line), not the one running now.
local socket_key = "qor.lua.debugger_qor.socket"

local function connect(host, port)
  local registry = debug.getregistry()
  registry[socket_key] = nil
  local lines = {
    "proc lua;", "submit;",
    string.format("debug.getregistry()[%q] = qorcore._connect(%q, %d)", socket_key, host, port),
    "endsubmit;", "run;",
  }
  local ok = pcall(function()
    for _, line in ipairs(lines) do qorcore.submit(line, 0) end
    qorcore.submit("", 1)
  end)
  local connected = registry[socket_key]
  registry[socket_key] = nil
  if ok then return connected end
  return nil
end

-- The diverted log: the code's log lines go to a file that the debugger
-- forwards as output events.
local function start_log()
  local ok, hostobjects = pcall(require, "hostobjects")
  if not ok then return end
  local path = os.tmpname()
  local stream = hostobjects.stream(path)
  if not stream then
    os.remove(path)
    return
  end
  if pcall(qorcore.install_debug_log_handler, stream, stream) then
    log_file, log_offset = path, 0
  else
    hostobjects.release(stream)
    os.remove(path)
  end
end

-- Connects to the editor, answers its set-up requests (initialize,
-- breakpoints, configurationDone) and returns; from then on the code stops
-- where the editor asks. true when the session is on.
function M.init(host, port, platform)
  if socket then return true end
  host = tostring(host or "localhost")
  port = tonumber(port) or 10000
  if host:find("%c") or port ~= math.floor(port) or port < 1 or port > 65535 then
    warn("debugger_qor: " .. string.format("%q", host) .. ":" .. tostring(port)
      .. " is no host and port; the code runs without the debugger.")
    return false
  end
  M.platform = platform
  socket = connect(host, port)
  if not socket then
    warn("debugger_qor: no connection to an editor at " .. host .. ":" .. port
      .. "; the code runs without the debugger.")
    return false
  end
  seq, buffer = 0, ""
  start_log()
  local how = serve(true)
  if how == "detach" then return false end
  engine.attach(front, front.entry)
  -- Finalizer of the state: what was logged last reaches the editor.
  M.guard = setmetatable({}, { __gc = function()
    pcall(function()
      if socket then
        forward_log()
        event("terminated", {})
        close_connection()
      end
      if log_file then os.remove(log_file) end
    end)
  end })
  return true
end

return M

-- qorext: the Lua layer of the qor table.
--
-- The procedure loads this module once in every new Lua state, before any
-- user code runs. It completes the qor table that the native libraries
-- made: code submission with token replacement, data set transfers, and
-- string, table and XML helpers, each built on the native functions.
--
-- The module's value is an empty table; its work is done on the global
-- tables qor, string, table, math and debug. The load runs in the numbered
-- steps below, in this order; a failing step ends the load there and keeps
-- what the steps before it defined.

local qor, qorcore = qor, qorcore
local print, tostring, type, pairs, ipairs, error = print, tostring, type, pairs, ipairs, error
local assert, getmetatable = assert, getmetatable
local string_find, string_gsub, string_sub = string.find, string.gsub, string.sub
local string_gmatch, string_rep = string.gmatch, string.rep
local setmetatable, rawget, select = setmetatable, rawget, select
local table_concat = table.concat
local debug_getlocal = debug.getlocal

----------------------------------------------------------------------------
-- 1. qor.io is the file-system library.
----------------------------------------------------------------------------
qor.io = qorxx

----------------------------------------------------------------------------
-- 2. Private state.
----------------------------------------------------------------------------
local quiet = false          -- true: submitted code is not echoed to the log
local key_separator = "@"    -- marks tokens; "$" selects the dollar form
local _max_syserr = 0        -- largest SYSERR qor.submit accepts by default

----------------------------------------------------------------------------
-- 3. Host versions of the math functions, which accept missing values.
----------------------------------------------------------------------------
-- Each takes the host function that indexing qor yields now; a name the
-- host does not know ends the load here.
local host_math = {
  {"sqrt", "sqrt"}, {"log", "log"}, {"log10", "log10"}, {"abs", "abs"},
  {"acos", "arcos"}, {"asin", "arsin"}, {"atan", "atan"}, {"ceil", "ceil"},
  {"cos", "cos"}, {"cosh", "cosh"}, {"exp", "exp"}, {"floor", "floor"},
  {"max", "max"}, {"min", "min"}, {"sin", "sin"}, {"sinh", "sinh"},
  {"tan", "tan"}, {"tanh", "tanh"},
}
for _, entry in ipairs(host_math) do
  local field, name = entry[1], entry[2]
  local host_function = qor[name]
  if host_function == nil then
    error("the host offers no function " .. name .. " for math." .. field, 0)
  end
  math[field] = host_function
end

----------------------------------------------------------------------------
-- 4. The host's missing value.
----------------------------------------------------------------------------
qor.MISSING = MISSING

----------------------------------------------------------------------------
-- 5. Token replacement.
----------------------------------------------------------------------------

-- Escapes the magic characters of Lua patterns, so that separators and
-- keys always match as plain text.
local function literal(text)
  return (string_gsub(text, "[%^%$%(%)%%%.%[%]%*%+%-%?]", "%%%0"))
end

-- Stores each global named by a token of the code that has no value yet.
local function collect_globals(code, values)
  if key_separator == "$" then
    for name in code:gmatch("%$(%w+)") do
      if values[name] == nil then values[name] = _G[name] end
    end
    return
  end
  local sep = literal(key_separator)
  local at = 1
  while true do
    local first, last = string_find(code, sep .. ".-" .. sep, at)
    if not first then break end
    local name = string_sub(code, first + #key_separator, last - #key_separator)
    if values[name] == nil then values[name] = _G[name] end
    at = last + 1
  end
end

-- Replaces every separator, name, separator token whose name has a value,
-- in one pass from left to right. A separator that closes a span without a
-- value may open the next token, so "a@b @x@" still finds @x@.
local function replace_separated(code, values)
  local texts = {}
  for key, value in pairs(values) do texts[tostring(key)] = tostring(value) end
  local sep, width = key_separator, #key_separator
  local out, at = {}, 1
  while true do
    local open = string_find(code, sep, at, true)
    if not open then break end
    local close = string_find(code, sep, open + width, true)
    if not close then break end
    local text = texts[string_sub(code, open + width, close - 1)]
    if text then
      out[#out + 1] = string_sub(code, at, open - 1)
      out[#out + 1] = text
      at = close + width
    else
      out[#out + 1] = string_sub(code, at, close - 1)
      at = close
    end
  end
  out[#out + 1] = string_sub(code, at)
  return table_concat(out)
end

-- Replaces the tokens of a code template with the values of the caller's
-- locals, of globals, and of `args`, in rising order of precedence.
local function do_token_replace(code, args, level)
  level = level or 2
  local values = {}
  local index = 1
  while true do
    local name, value = debug_getlocal(level, index)
    if name == nil then break end
    if value ~= nil then values[name] = value end
    index = index + 1
  end
  collect_globals(code, values)
  if args then
    for key, value in pairs(args) do values[key] = value end
  end
  if key_separator == "$" then
    for key, value in pairs(values) do
      local name = tostring(key)
      if string_find(code, "$" .. name, 1, true) then
        local text = string_gsub(tostring(value), "%%", "%%%%")
        code = string_gsub(code, "%$" .. literal(name), text)
      end
    end
    return code
  end
  return replace_separated(code, values)
end

string.resolve = do_token_replace

----------------------------------------------------------------------------
-- 6. String and table extensions.
----------------------------------------------------------------------------
-- They work on bytes with Lua's own string library, and are methods of
-- every string as well (s:trim()).

function string.ends_with(s1, s2)
  return s2 == "" or string_sub(s1, -#s2) == s2
end

function string.starts_with(str, substr)
  if str == nil or substr == nil or #str < #substr then return false end
  return string_sub(str, 1, #substr) == substr
end

function string.trim(s)
  local first = string_find(s, "%S")
  if not first then return "" end
  local last = string_find(s, "%S%s*$")
  return string_sub(s, first, last)
end

-- `by` is the body of a character class: each character it lists (ranges
-- included) separates fields. Empty fields are left out unless
-- remove_empty_strings is false.
function string.split(str, by, remove_empty_strings)
  local keep_empty = remove_empty_strings == false
  local fields = {}
  -- After every non-empty field gmatch yields one more, empty, match at
  -- the separator that ends it: that one is skipped.
  local skip = false
  for field in string_gmatch(str, "[^" .. by .. "]*") do
    if skip then
      skip = false
    else
      if field ~= "" then
        skip = true
        fields[#fields + 1] = field
      elseif keep_empty then
        fields[#fields + 1] = field
      end
    end
  end
  return fields
end

function table.contains(a_table, value)
  for key, v in pairs(a_table) do
    if v == value then return true, key end
  end
  return false
end

function table.size(a_table)
  local n = 0
  for _ in pairs(a_table) do n = n + 1 end
  return n
end

-- The dump of one table at `indent`; `written` lists the tables already
-- written in this dump, so a cycle or a shared table is written once.
local function dump_table(tbl, indent, written, out)
  written[tbl] = true
  local brace = string_rep(" ", indent >= 2 and indent - 2 or 0)
  out[#out + 1] = tostring(tbl) .. "=\n" .. brace .. "{\n"
  local pad = string_rep(" ", indent)
  for key, value in pairs(tbl) do
    if type(key) == "string" then
      out[#out + 1] = pad .. '["' .. key .. '"]='
    else
      out[#out + 1] = pad .. "[" .. tostring(key) .. "]="
    end
    if type(value) == "table" then
      if written[value] then
        out[#out + 1] = "<table reference: " .. tostring(value) .. ">"
      else
        dump_table(value, indent + 2, written, out)
      end
    elseif type(value) == "string" then
      out[#out + 1] = '"' .. value .. '"'
    else
      out[#out + 1] = tostring(value)
    end
    out[#out + 1] = "\n"
  end
  out[#out + 1] = brace .. "}"
end

function table.tostring(obj)
  local out = {}
  dump_table(obj, 2, {}, out)
  return table_concat(out)
end

----------------------------------------------------------------------------
-- 7. Data set functions.
----------------------------------------------------------------------------

-- Member lists filtered by type words ("DATA", "VIEW", "CATALOG"; "ALL"
-- keeps everything); with `simple`, each member name once.
local member_types = {DATA = true, VIEW = true, CATALOG = true}

function qor.memlist(lib, mtype, simple)
  mtype = mtype and string.upper(mtype) or "ALL"
  local members = qorcore.memlist(lib, "ALL")
  if mtype ~= "ALL" then
    local wanted = {}
    for word in mtype:gmatch("%w+") do
      assert(member_types[word], "unsupported member type " .. word)
      wanted[word] = true
    end
    local kept = {}
    for _, entry in ipairs(members) do
      if wanted[entry.type] then kept[#kept + 1] = entry end
    end
    members = kept
  end
  if not simple then return members end
  local names, seen = {}, {}
  for _, entry in ipairs(members) do
    if not seen[entry.member] then
      seen[entry.member] = true
      names[#names + 1] = entry.member
    end
  end
  return names
end

-- One variable description per step.
local function vars_step(state)
  state.position = state.position + 1
  if state.position >= 1 and state.position <= state.count then
    return qor.varinfo(state.dsid, state.position)
  end
end

function qor.vars(dsid)
  return vars_step, {dsid = dsid, position = 0, count = qor.nvars(dsid)}
end

-- One row table per observation: each value under the lower-case name and
-- under the position.
local function rows_step(state)
  local dsid = state.dsid
  if not dsid:next() then return nil end
  local row = {}
  for position, name in ipairs(state.names) do
    local value = dsid:get(name)
    row[name] = value
    row[position] = value
  end
  return row
end

function qor.rows(dsid)
  local names = {}
  for i = 1, dsid:nvars() do names[i] = string.lower(dsid:varname(i)) end
  return rows_step, {dsid = dsid, names = names}
end

function qor.put(value, format)
  if type(value) == "string" then return qor.putc(value, format) end
  return qor.putn(value, format)
end

-- "NAME" width "." decimals, as a format or informat is written.
local function format_text(name, width, decimals)
  if name == nil or name == "" then return "" end
  if width ~= 0 then
    if decimals ~= 0 then return name .. width .. "." .. decimals end
    return name .. width .. "."
  end
  return name .. "."
end

function qor.varfmt(dsid, var)
  local info = qor.varinfo(dsid, var)
  return format_text(info.format, info.fmt_width, info.fmt_dec)
end

function qor.varinfmt(dsid, var)
  local info = qor.varinfo(dsid, var)
  return format_text(info.informat, info.infmt_width, info.infmt_dec)
end

-- The validating open: the mode is checked and lower-cased, and every
-- handle's metatable gains the iterator and format methods.
-- The native open, kept before it is replaced; named so that its argument
-- errors name "open".
local open = qor.open
local open_modes = {i = true, u = true, o = true, v = true}

function qor.open(table, mode)
  mode = string.lower(mode or "i")
  assert(open_modes[mode], "invalid mode")
  local dsid = open(table, mode)
  if dsid then
    local meta = getmetatable(dsid)
    if meta then
      meta.vars, meta.rows = qor.vars, qor.rows
      meta.varfmt, meta.varinfmt = qor.varfmt, qor.varinfmt
    else
      qor.print("%2zFailed to load metatable for " .. tostring(table))
    end
  end
  return dsid
end

function qor.new_table(dsname, vars)
  local dsid = qor.open(dsname, "o")
  assert(dsid, "Failed to create " .. tostring(dsname))
  dsid:add_vars(vars)
  dsid:close()
end
qor.new_dataset = qor.new_table

function qor.exists(dsname, mtype)
  if mtype == nil then return qor.exist(dsname) ~= 0 end
  return qor.exist(dsname, mtype) ~= 0
end

function qor.fileexists(filename)
  return qor.fileexist(filename) ~= 0
end

function qor.addVars(dsid, vars)
  qor.print("%3zaddVars is deprecated, use add_vars")
  return qor.add_vars(dsid, vars)
end

function qor.newTable(name, vars)
  qor.print("%3znewTable is deprecated, use new_table")
  return qor.new_table(name, vars)
end

qor.get_attr = qor.attr

----------------------------------------------------------------------------
-- 8. Settings and code submission.
----------------------------------------------------------------------------

function qor.set_quiet(flag)
  if type(flag) ~= "boolean" then return false end
  quiet = flag
  return true
end

function qor.is_quiet()
  return quiet
end

function qor.set_max_syserr(max_syserr)
  if type(max_syserr) == "number" then _max_syserr = max_syserr end
end

function qor.get_max_syserr()
  return _max_syserr
end

function qor.set_separator(sep)
  if type(sep) ~= "string" then return false end
  key_separator = sep
  return true
end

-- A finder of plain text in code: finder(from) is the position of the
-- first occurrence at or after from, nil when there is none. It remembers
-- its last search, so asking again from a later position before the
-- occurrence found (or after a search that found none) reads nothing: the
-- pieces of a long code are then found in time linear in its length.
local function plain_finder(code, text)
  local searched_from, found = nil, nil
  return function(from)
    if searched_from and searched_from <= from and (not found or found >= from) then
      return found
    end
    searched_from, found = from, string_find(code, text, from, true)
    return found
  end
end

-- Iterates over the step-sized pieces of code: each step yields the index
-- to go on at, the boundary token, and the piece before the token. A
-- boundary is "run;", "quit;" or the ";" that ends a macro definition's
-- %mend; a "run;" inside a definition does not cut it.
local function snippets(code)
  local find_run, find_quit = plain_finder(code, "run;"), plain_finder(code, "quit;")
  local find_macro, find_mend = plain_finder(code, "%macro"), plain_finder(code, "%mend")
  local find_nested = plain_finder(code, "%macro")
  local find_nested_end = plain_finder(code, "%mend")
  local find_semicolon = plain_finder(code, ";")
  return function(code, index)
    if index > #code then return nil end
    local r = find_run(index)
    local q = find_quit(index)
    local m1 = find_macro(index)
    local e = find_mend(index)
    local m2 = m1 and find_nested(m1 + 1)
    while m2 and e and m2 < e do
      e = find_nested_end(e + 1)
      m2 = find_nested(m2 + 1)
    end
    if e then e = find_semicolon(e) end

    local at, token
    if r then at, token = r, "run;" end
    if q and (not at or q < at) then at, token = q, "quit;" end
    if e and (not at or e < at) then at, token = e, ";" end
    if not at then
      return #code + 1, "", string_sub(code, index)
    end
    if m1 and e and token ~= ";" and m1 < at then
      at, token = e, ";"
    end
    return at + #token, token, string_sub(code, index, at - 1)
  end, code, 1
end

-- Submits one piece and runs it; false when its SYSERR exceeds the limit.
local function submit1(text, max_allowed_syserr)
  for line in text:gmatch("[^\n]+") do
    qorcore.submit(line, 0)
  end
  qorcore.submit("", 1)
  if max_allowed_syserr >= 0 then
    local syserr = qor.symget("syserr")
    if type(syserr) == "number" and syserr > max_allowed_syserr then
      print("ERROR: Problem submitting code.  SYSERR=" .. tostring(syserr) ..
            ", max allowed SYSERR is=" .. tostring(max_allowed_syserr) ..
            ".  Code submitted is:\n" .. text)
      return false
    end
  end
  return true
end

-- Token replacement at the level of the caller of qor.submit, and the echo.
local function preprocess(code, args, additional_level)
  code = do_token_replace(code, args, 4 + (additional_level or 0))
  if not quiet then print(code) end
  return code
end

function qor.submit(code, args, additional_level, max_allowed_syserr)
  local limit = max_allowed_syserr or _max_syserr
  code = preprocess(code, args, additional_level)
  for _, token, piece in snippets(code) do
    if not submit1(piece .. token, limit) then
      error("<-- Error occurred here", 2)
    end
  end
  return qor.symget("syserr")
end

function qor.submit_(code, args, additional_level)
  code = preprocess(code, args, additional_level)
  qorcore.submit(code, 0)
end

----------------------------------------------------------------------------
-- 9. Whole data set transfers and option aliases.
----------------------------------------------------------------------------

-- A whole data set as a Lua table: rows keyed by lower-case variable name,
-- with the data set's name, variable descriptions and variable count.
local function load_ds(dsname)
  assert(dsname, "Data set name must be specified")
  local dsid = qor.open(dsname)
  assert(dsid, "Could not open " .. tostring(dsname))
  local vars, names = {}, {}
  for info in dsid:vars() do
    local name = string.lower(info.name)
    vars[name] = info
    names[#names + 1] = name
  end
  local result = {}
  while dsid:next() do
    local row = {}
    for i = 1, #names do
      local name = names[i]
      row[name] = dsid:get_value(name)
    end
    result[#result + 1] = row
  end
  result.name, result.vars, result.nvars = dsname, vars, #names
  dsid:close()
  return result
end
qor.load_ds, qor.read_ds = load_ds, load_ds

-- Column descriptions from the first row: text values make columns of
-- type C and length 500, others numeric ones; keys that are not strings
-- are named "_" and the key.
local function derived_columns(first)
  local columns = {}
  for key, value in pairs(first) do
    local name = type(key) == "string" and key or "_" .. tostring(key)
    if type(value) == "string" then
      columns[key] = {name = name, type = "C", length = 500}
    else
      columns[key] = {name = name, type = "N"}
    end
  end
  return columns
end

function qor.write_ds(atable, dsname)
  assert(atable, "Lua table cannot be nil")
  assert(dsname or atable.name, "Qor table name cannot be nil")
  if #atable == 0 then return end
  local name = dsname or atable.name
  local probe = qor.open(name, "o")
  assert(probe, "Cannot open data set " .. tostring(name) .. " for output")
  probe:close()
  local columns = atable.vars or derived_columns(atable[1])
  qor.new_table(name, columns)
  local dsid = qor.open(name, "u")
  assert(dsid, "Columns were not defined correctly and therefore could not be mapped to Qor dataset columns")
  for _, row in ipairs(atable) do
    dsid:append()
    for key, value in pairs(row) do
      if type(key) ~= "string" then
        local column = columns[key]
        key = column and column.name or "_" .. tostring(key)
      end
      dsid:put_value(key, value)
    end
    dsid:update()
  end
  dsid:close()
end

qor.get_option, qor.set_option = qor.getoption, qor.setoption

----------------------------------------------------------------------------
-- 10. XML, sleeping and tracebacks.
----------------------------------------------------------------------------

-- The XML text of an element table: attributes in traversal order, text
-- as CDATA sections, each child on a line of its own. Nothing is escaped.
function qor.to_xml(element)
  local out = {"<" .. element.name}
  for name, value in pairs(element.attrs) do
    out[#out + 1] = " " .. name .. '="' .. value .. '"'
  end
  out[#out + 1] = ">"
  for _, child in ipairs(element) do
    if type(child) == "string" then
      out[#out + 1] = "\n<![CDATA[" .. child .. "]]>"
    else
      out[#out + 1] = "\n" .. qor.to_xml(child)
    end
  end
  out[#out + 1] = "\n</" .. element.name .. ">"
  return table_concat(out)
end

local native_xml_parse = qor.xml_parse

-- A list of same-named children answers what it does not hold itself
-- through its first element.
local child_list_meta = {
  __index = function(list, key) return list[1][key] end,
}

-- The navigation metatable of one parsed document: "@name" reads an
-- attribute, any other name the children of that name (one, or a list).
local function navigation_meta()
  local meta = {}
  meta.__index = function(element, key)
    if type(key) == "string" and #key > 1 and string_sub(key, 1, 1) == "@" then
      return element.attrs[string_sub(key, 2)]
    end
    local found, several
    for _, child in ipairs(element) do
      if type(child) == "table" and rawget(child, "name") == key then
        if found == nil then
          found = child
        elseif not several then
          found, several = setmetatable({found, child}, child_list_meta), true
        else
          found[#found + 1] = child
        end
      end
    end
    return found
  end
  return meta
end

-- Walks the tree with a list of its own, so that depth costs no call stack.
local function make_navigable(root, meta)
  local pending, n = {root}, 1
  while n > 0 do
    local element = pending[n]
    pending[n], n = nil, n - 1
    setmetatable(element, meta)
    for _, child in ipairs(element) do
      if type(child) == "table" then
        n = n + 1
        pending[n] = child
      end
    end
  end
end

-- Exactly one string: the native parser takes the last of its arguments.
function qor.xml_parse(...)
  local count, str = select("#", ...), ...
  if count ~= 1 then
    error("bad argument count to 'xml_parse' (one string expected, got " .. count .. ")", 2)
  end
  if type(str) ~= "string" then
    error("bad argument #1 to 'xml_parse' (string expected, got " .. type(str) .. ")", 2)
  end
  local document = native_xml_parse(str)
  if document ~= nil then make_navigable(document, navigation_meta()) end
  return document
end

function qor.sleep_millis(amount)
  qor.sleep(amount, 0.001)
end

local standard_traceback = debug.traceback

-- The traceback starts where it would without this wrapper: a level counts
-- from the caller of debug.traceback.
function debug.traceback(...)
  local result
  if type((...)) == "thread" then
    result = standard_traceback(...)
  else
    local message, level = ...
    result = standard_traceback(message, (level or 1) + 1)
  end
  if type(result) == "string" then result = string_gsub(result, "\t", "    ") end
  return result
end

----------------------------------------------------------------------------
-- 11. A remote debugger, when the session asks for one.
----------------------------------------------------------------------------
local ide_host = qor.symget("LUA_DEBUGGER_IDE_HOST")
if ide_host and ide_host ~= "" then
  local port = qor.symget("LUA_DEBUGGER_IDE_PORT") or 10000
  local scp = qor.symget("SYSSCP")
  local platform = (scp == "WIN" or scp == "DNTHOST") and "win" or "unix"
  require("debugger_qor").init(ide_host, port, platform)
end

----------------------------------------------------------------------------
-- 12. The module's value.
----------------------------------------------------------------------------
return {}

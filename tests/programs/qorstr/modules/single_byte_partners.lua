-- Case partners and classes of characters that Windows-1252 and ISO-8859-15
-- hold and ISO-8859-1 lacks, found in the encoding's own table.
local T = require "qorstr_cases"
local cp1252 = qor.getoption("encoding") == "windows-1252"
if cp1252 then
  T.check("upper", "upper", {
    { "\255", want = {"\159"} },      -- y diaeresis
    { "\154\158", want = {"\138\142"} },  -- s and z caron
    { "\156", want = {"\140"} },      -- oe ligature
  })
  T.check("match", "match", { { "x\128", "%p", want = {"\128"} } })  -- the euro sign
else
  T.check("upper", "upper", {
    { "\189", want = {"\188"} },      -- oe ligature in ISO-8859-15
    { "\168", want = {"\166"} },      -- s caron
    { "\255", want = {"\190"} },      -- y diaeresis
  })
  T.check("match", "match", { { "x\164", "%p", want = {"\164"} } })  -- the euro sign
end
T.check("len", "len", { { "\128\129\130", want = {3} } })
T.finish()

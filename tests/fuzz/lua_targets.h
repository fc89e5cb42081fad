// The Lua code each Lua-side fuzz target runs on its input (the global
// `input`); every call that may raise is protected, so a Lua error is an
// ordinary outcome and only a crash of the host or module is a finding, or
// a wrong result, which the code reports by calling `fuzz_failure`.
#pragma once

namespace qor::fuzz {

// qorstr patterns: the first byte says where the subject ends and the
// pattern begins.
inline constexpr const char *kQorstrCode = R"(
local cut = (input:byte(1) or 0) + 2
local subject, pattern = input:sub(2, cut), input:sub(cut + 1)
pcall(qorstr.find, subject, pattern)
pcall(qorstr.match, subject, pattern)
pcall(qorstr.gsub, subject, pattern, "<%0>")
pcall(function() for a, b in qorstr.gmatch(subject, pattern) do end end)
pcall(qorstr.find, subject, pattern, 2, true)
)";

// Base64 decoding of arbitrary text, and a round trip of what it gave.
inline constexpr const char *kBase64Code = R"(
local ok, bytes = pcall(qorz.b64decode, input)
if ok and type(bytes) == "string" then
  local again = qorz.b64decode(qorz.b64encode(bytes))
  if again ~= bytes then fuzz_failure("the round trip changed the bytes") end
end
)";

// The XML parser into navigable tables, walked to the end.
inline constexpr const char *kXmlCode = R"(
local ok, doc = pcall(qor.xml_parse, input)
local function walk(node, depth)
  if type(node) ~= "table" or depth > 300 then return end
  for k, v in pairs(node) do walk(v, depth + 1) end
end
if ok then walk(doc, 0) end
)";

}  // namespace qor::fuzz

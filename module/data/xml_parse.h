// qor.xml_parse: an XML document as a tree of element tables.
#pragma once

#include <lua.hpp>

namespace qor::data {

// (text) -> the root element table, or nil for a document the parser refuses.
int qor_xml_parse(lua_State *L);

}  // namespace qor::data

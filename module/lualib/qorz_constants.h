// The numeric constants of qorz: limits of the host and of its number
// types, and constants of mathematics.
#pragma once

#include <lua.hpp>

namespace qor::lualib {

struct NumericConstant {
    const char *name;  // empty at the end of the table
    double value;
};

// In the order they are set; ends with an empty name.
extern const NumericConstant kQorzConstants[];

// Sets every constant, and dlmpthfl and kelmsg, in the table on top of the stack.
void set_qorz_constants(lua_State *L);

}  // namespace qor::lualib

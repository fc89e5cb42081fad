// Registry values between Lua and the host: the five value types, each
// read from a Lua value for `set` and pushed back with its type name.
//
//   1 binary  the bytes of a full userdata (or of a string)
//   2 double  an 8-byte float
//   3 string  the string's bytes
//   4 ulong   an unsigned 4-byte integer
//   5 long    a signed 4-byte integer
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace qor::io {

// What `set` hands the host: the type code and the bytes to write. Numbers
// are written from `number` inside the record, texts from the Lua stack.
struct ValueBytes {
    int32_t type = 0;
    const void *data = nullptr;
    size_t length = 0;
    union {
        double real;
        int32_t signed32;
        uint32_t unsigned32;
    } number{};
};

// Reads the value at `value_index` as the type named at `type_index`, or as
// its Lua type suggests when no type is named; raises the argument errors.
void read_value_to_set(lua_State *L, int value_index, int type_index, ValueBytes &out);

// Pushes the value converted by its type code and the type name; an unknown
// code pushes two nils.
void push_value_and_type(lua_State *L, int32_t type, const char *data, uint32_t length);

}  // namespace qor::io

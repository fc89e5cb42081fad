// Attributes of a data set as a whole: `attr` reads one by keyword,
// `set_attr` sets the label or the type.
#include <cstring>

#include "data/dataset_handle.h"
#include "data/dataset_library.h"
#include "host/data.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// How an attribute's host value becomes a Lua value.
enum class Shape {
    integer,      // 32-bit integer
    count,        // 64-bit count, as a number
    real,         // double
    real32,       // 32-bit integer, as a number
    field,        // 8-character field without trailing blanks
    label,        // label record
    member_name,  // member name record
    mode,         // open-mode word as its letter
    protection,   // one bit of the protection word, as 1 or 0
    sorted_by,    // names of the sort keys
    sort_level,   // STRONG, WEAK or empty
    // 8-character sequence field of the sort record, without trailing blanks
    sort_sequence,
    // name chosen from the flag bits of the sort record
    charset,
};

// One keyword that attr accepts. The shape must fit what the host writes for the code, because it
// alone decides which member of InfoBuffer is read back.
struct Attribute {
    const char *keyword;
    int32_t code;
    Shape shape;
    uint32_t bit;  // for protection
};

// Rows may share a host code: the three password keywords fetch one protection word and differ in
// their bit, and SORTEDBY, SORTLVL, SORTSEQ and CHARSET read different parts of one sort record. A
// new keyword must have 3 to 8 characters, or find_attribute turns it away before searching.
constexpr Attribute kAttributes[] = {
    {"ISSUBSET", QOR_INFO_IS_SUBSET, Shape::integer, 0},
    {"SORTEDBY", QOR_INFO_SORT, Shape::sorted_by, 0},
    {"ISINDEX", QOR_INFO_IS_INDEX, Shape::integer, 0},
    {"SORTLVL", QOR_INFO_SORT, Shape::sort_level, 0},
    {"ALTERPW", QOR_INFO_PROTECTION, Shape::protection, QOR_PROTECT_ALTER},
    {"WRITEPW", QOR_INFO_PROTECTION, Shape::protection, QOR_PROTECT_WRITE},
    {"SORTSEQ", QOR_INFO_SORT, Shape::sort_sequence, 0},
    {"CHARSET", QOR_INFO_SORT, Shape::charset, 0},
    {"WHSTMT", QOR_INFO_WHERE_ACTIVE, Shape::integer, 0},
    {"ENGINE", QOR_INFO_ENGINE, Shape::field, 0},
    {"READPW", QOR_INFO_PROTECTION, Shape::protection, QOR_PROTECT_READ},
    {"LABEL", QOR_INFO_LABEL, Shape::label, 0},
    {"MTYPE", QOR_INFO_MEMBER_TYPE, Shape::field, 0},
    {"CRDTE", QOR_INFO_CREATED, Shape::real, 0},
    {"MODTE", QOR_INFO_MODIFIED, Shape::real, 0},
    {"ANOBS", QOR_INFO_ANOBS, Shape::integer, 0},
    {"LRECL", QOR_INFO_RECORD_LENGTH, Shape::real32, 0},
    {"INDEX", QOR_INFO_INDEX, Shape::integer, 0},
    {"ARAND", QOR_INFO_ARAND, Shape::integer, 0},
    {"RADIX", QOR_INFO_RADIX, Shape::integer, 0},
    {"NVARS", QOR_INFO_NVARS, Shape::integer, 0},
    {"NLOBS", QOR_INFO_LOGICAL_NOBS, Shape::count, 0},
    {"MODE", QOR_INFO_OPEN_MODE, Shape::mode, 0},
    {"TYPE", QOR_INFO_TYPE, Shape::field, 0},
    {"ARWU", QOR_INFO_ARWU, Shape::integer, 0},
    {"TAPE", QOR_INFO_TAPE, Shape::integer, 0},
    {"NDEL", QOR_INFO_DELETED, Shape::count, 0},
    {"NOBS", QOR_INFO_NOBS, Shape::count, 0},
    {"LIB", QOR_INFO_LIBREF, Shape::field, 0},
    {"MEM", QOR_INFO_MEMBER, Shape::member_name, 0},
    {"ANY", QOR_INFO_ANY, Shape::integer, 0},
};

// Room for the largest answer of member_info.
union InfoBuffer {
    // The members overlap and nothing records which one was filled, so a reader has to go by the
    // attribute's shape.
    int32_t integer;
    int64_t count;
    double real;
    char field[8];
    qor_label_record label;
    qor_member_name name;
    qor_sort_info sort;
};

// Matches the whole keyword without regard to case: "nobs" finds NOBS, while "nob" passes the
// length check but equals no row and gives null. Comparing lengths first keeps the host's
// comparison inside both strings.
const Attribute *find_attribute(const char *name, size_t length) {
    if (length < 3 || length > 8) return nullptr;
    for (const Attribute &a : kAttributes)
        if (std::strlen(a.keyword) == length && host::host_compare_ci(a.keyword, name, length) == 0)
            return &a;
    return nullptr;
}

// Compares the whole word, not single bits, so a word with one extra bit set falls through to "I",
// as does zero.
const char *mode_letter(int32_t word) {
    switch (static_cast<uint32_t>(word)) {
        case 2:
            return "O";
        case 0x10000008u:
            return "U";
        case 0x18000008u:
            return "V";
        default:
            return "I";
    }
}

// The order of the tests decides when several bits are set: flags 0x3 give "ASCII" and 0x5 give
// "HASCII". With none of the three bits set the result is empty.
const char *charset_name(uint16_t flags) {
    if (flags & 0x2) return "ASCII";
    if (flags & 0x1) return "HASCII";
    if (flags & 0x4) return "ANSI";
    return "";
}

// The names of the sort keys in key order, one blank between them.
void push_sort_keys(lua_State *L, qor_member *member, const qor_sort_info &sort) {
    luaL_Buffer b;
    // An open luaL_Buffer may keep pieces on the Lua stack, so code in the loop must leave the
    // stack as it found it between buffer calls.
    luaL_buffinit(L, &b);
    for (int32_t i = 0; i < sort.key_count; ++i) {
        // The sign is not part of the variable number: keys 3 and -5 name variables 3 and 5, and
        // the result does not show which key was negative.
        int32_t key = sort.keys[i] < 0 ? -sort.keys[i] : sort.keys[i];
        qor_variable v;
        if (host::host_variable_info(member, key, &v) != QOR_OK) continue;
        if (i > 0) luaL_addchar(&b, ' ');
        // A negative length turned into size_t would become huge, so anything below 1 adds no
        // text.
        luaL_addlstring(&b, v.name, v.name_length > 0 ? static_cast<size_t>(v.name_length) : 0);
    }
    luaL_pushresult(&b);
}

// Each case pushes exactly one value, which ds_attr relies on when it returns 1. There is no
// default, so a new Shape needs its own case here.
void push_attribute(lua_State *L, qor_member *member, const Attribute &a, const InfoBuffer &info) {
    switch (a.shape) {
        case Shape::integer:
            lua_pushinteger(L, info.integer);
            break;
        case Shape::count:
            // With Lua's usual double numbers a count is exact up to 2^53 and rounded beyond that.
            lua_pushnumber(L, static_cast<lua_Number>(info.count));
            break;
        case Shape::real:
            lua_pushnumber(L, info.real);
            break;
        case Shape::real32:
            lua_pushnumber(L, info.integer);
            break;
        case Shape::field:
            lua_pushlstring(L, info.field, trimmed_length(info.field, 8));
            break;
        case Shape::label: {
            int16_t n = info.label.length;
            // A length outside 1 to QOR_LABEL_WIDTH gives an empty string, so the copy cannot run
            // past the record's text.
            lua_pushlstring(L, info.label.text,
                            n > 0 && n <= QOR_LABEL_WIDTH ? static_cast<size_t>(n) : 0);
            break;
        }
        case Shape::member_name: {
            int16_t n = info.name.length;
            lua_pushlstring(L, info.name.text,
                            n > 0 && n <= QOR_MEMBER_NAME_WIDTH ? static_cast<size_t>(n) : 0);
            break;
        }
        case Shape::mode:
            lua_pushstring(L, mode_letter(info.integer));
            break;
        case Shape::protection:
            lua_pushinteger(L, (static_cast<uint32_t>(info.integer) & a.bit) ? 1 : 0);
            break;
        case Shape::sorted_by:
            push_sort_keys(L, member, info.sort);
            break;
        case Shape::sort_level:
            // STRONG is tested first and wins if both flags are set.
            lua_pushstring(L, (info.sort.flags & QOR_SORT_STRONG) ? "STRONG"
                              : (info.sort.flags & QOR_SORT_WEAK) ? "WEAK"
                                                                  : "");
            break;
        case Shape::sort_sequence:
            lua_pushlstring(L, info.sort.sequence, trimmed_length(info.sort.sequence, 8));
            break;
        case Shape::charset:
            lua_pushstring(L, charset_name(info.sort.flags));
            break;
    }
}

// Whether `name` is a leading part of `keyword` (the empty name included).
bool selects(const char *keyword, const char *name, size_t length) {
    // A name longer than the keyword is refused before the comparison: "lab" selects LABEL,
    // "labels" does not. This is looser than find_attribute, so set_attr takes "lab" where attr
    // answers nil.
    return length <= std::strlen(keyword) && host::host_compare_ci(keyword, name, length) == 0;
}

}  // namespace

// Answers nil both for an unknown keyword and for a query the host fails, so a script cannot tell
// the two apart; a closed handle raises an error instead.
int ds_attr(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    const Attribute *a = find_attribute(name, length);
    if (!a) {
        lua_pushnil(L);
        return 1;
    }
    InfoBuffer info;
    // Zeroed so that an answer filling only part of the union leaves zero lengths and flags behind
    // it, not stray stack bytes.
    std::memset(&info, 0, sizeof info);
    if (host::host_member_info(member, a->code, &info) != QOR_OK) {
        lua_pushnil(L);
        return 1;
    }
    push_attribute(L, member, *a, info);
    return 1;
}

// Reports through a number: the host's status for a label or type it was given, -1 for an unknown
// name or a value that is not a string. Only a bad handle or a bad name argument raises.
int ds_set_attr(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    // Tests the exact type because lua_tolstring would also convert a number: a value of 5 gives
    // -1, not the label "5".
    if (lua_type(L, 3) != LUA_TSTRING) {
        lua_pushinteger(L, -1);
        return 1;
    }
    size_t value_length = 0;
    const char *value = lua_tolstring(L, 3, &value_length);
    // LABEL is tested before TYPE, so the empty name, which selects both, sets the label.
    if (selects("LABEL", name, length)) {
        // A label the host's field cannot hold is refused, not cut.
        if (value_length > QOR_LABEL_WIDTH) {
            lua_pushinteger(L, QOR_ERR_VALUE_LENGTH);
            return 1;
        }
        qor_label_record label{};
        label.length = static_cast<int16_t>(value_length);
        std::memcpy(label.text, value, value_length);
        lua_pushinteger(L, host::host_member_info(member, QOR_INFO_SET_LABEL, &label));
        return 1;
    }
    if (selects("TYPE", name, length)) {
        char type[QOR_MEMBER_TYPE_WIDTH];
        // The type goes to the host as a fixed-width field without a terminating zero: a short
        // value keeps trailing blanks, and a longer one is cut to the width, unlike a label.
        std::memset(type, ' ', sizeof type);
        std::memcpy(type, value, value_length < sizeof type ? value_length : sizeof type);
        lua_pushinteger(L, host::host_member_info(member, QOR_INFO_SET_TYPE, type));
        return 1;
    }
    lua_pushinteger(L, -1);
    return 1;
}

}  // namespace qor::data

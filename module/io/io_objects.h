// The userdata of the file-system library: logical objects (a logical
// name), directory objects, and file and member objects, with the helpers
// their functions share.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <string_view>

#include "qorhost/file.h"

namespace qor::io {

inline constexpr const char kLogicalMeta[] = "qor.lua.xx.logical.meta";
inline constexpr const char kDirectoryMeta[] = "qor.lua.xx.dir.meta";
inline constexpr const char kFileMeta[] = "qor.lua.xx.file.meta";
inline constexpr const char kMemberMeta[] = "qor.lua.xx.mem.meta";
inline constexpr const char kPositionMeta[] = "qor.lua.xx.pos.ud";

inline constexpr char kBlankName[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

struct LogicalObject {
    char name[8];
    uint8_t owned;  // 0: this object assigned the name and releases it when collected
};

struct DirectoryObject {
    char name[8];
    qor_dir *handle;
    int32_t cursor;
};

struct FileObject {
    char name[8];
    qor_file *handle;
    char *record_buffer;
    int32_t record_length;
    uint32_t position_size;
    uint32_t format_flags;
    uint32_t mode_flags;
};

// An 8-byte blank-padded name from a Lua string: bytes beyond the eighth are
// dropped, case is kept.
void copy_name(char out[8], std::string_view text);
// The name at `index` (required) or its default of 8 blanks (optional).
void check_name(lua_State *L, int index, char out[8]);
void opt_name(lua_State *L, int index, char out[8]);

inline bool name_is_set(const char name[8]) { return name[0] != ' ' && name[0] != '\0'; }

// Upper-cases an 8-byte field the way the host's session encoding does.
void upcase_field(char *field, size_t length);

// The submission handle every file service receives (read afresh).
const void *submission_handle(lua_State *L);

// nil and the host's text for a status: two results.
int push_failure(lua_State *L, qor_status status);

// "%s (%s)": the name without trailing blanks, or "(closed/deassigned)".
int push_object_text(lua_State *L, const char name[8], const char *kind);

// Sets the metatable registered under `meta` on the value at the top.
void set_metatable(lua_State *L, const char *meta);

}  // namespace qor::io

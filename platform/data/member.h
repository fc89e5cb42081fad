// An open data member: the public head the caller sees (qor_member), the
// header, the file, the observation buffer, the caller's view of the
// variables (after KEEP=, DROP= and RENAME=) and the reading position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/library_engine.h"
#include "data/member_file.h"
#include "data/member_header.h"
#include "data/member_locks.h"
#include "data/name_index.h"
#include "data/open_options.h"
#include "expr/ast.h"
#include "expr/program.h"
#include "qorhost/data.h"

namespace qor::data {

enum class Access { input, output, update };

struct WhereClause {
    std::string text;
    expr::Expression expression;
};

struct Member : qor_member {
    Access access = Access::input;
    bool versioned = false;    // opened as V (the open mode word tells it apart from U)
    uint32_t mode_word = 0;
    std::string libref;        // upper case
    std::string name;          // upper case
    std::string path;          // the member file
    // Every writer works on a file of its own beside the member (new for
    // output, a copy for U and V) that replaces the member at close: a
    // failure or a crash before then leaves the member as it was.
    std::string work_path;
    MemberHeader header;
    MemberFile file;
    qor_open_options options;
    size_t buffer_bytes = 65536;
    bool failed = false;       // a write failed: the member is not replaced at close
    bool damage_reported = false;  // its records were found damaged (reported once)
    bool existed = false;      // the member was there when it was opened
    WriterHold writer;         // output, update and V: the one writer of the member

    // Output: variables are defined until the first observation.
    bool layout_fixed = false;

    // The caller's variables: index into header.variables, and the name shown.
    std::vector<int32_t> visible;
    std::vector<std::string> visible_names;
    NameIndex visible_index;  // visible_names -> 1-based number

    std::vector<unsigned char> record;  // marker byte, then the observation buffer
    unsigned char *buffer() { return record.data() + 1; }

    // Reading.
    uint64_t next_index = 0;   // physical record read next
    // Reads stop at the records there were at open or rewind: observations
    // appended meanwhile are read after the next rewind, so a loop that
    // appends while it reads comes to an end.
    uint64_t read_limit = 0;
    int64_t live_seen = 0;     // records the where clauses selected, for FIRSTOBS= and OBS=
    int64_t current = -1;      // physical index of the current observation
    // Values were put since the buffer was last read, updated or appended:
    // an append keeps them; otherwise the new observation starts missing.
    bool puts_pending = false;
    int64_t first_obs = 1;
    int64_t last_obs = INT64_MAX;
    // What the session is told at close: whether the member was read from
    // at all, and the observations of the longest pass (a reader that goes
    // over the data twice has read them once).
    bool read_from = false;
    int64_t pass_reads = 0;
    int64_t most_reads = 0;

    // Where clauses in force, joined with AND, and their bound programs.
    std::vector<std::unique_ptr<WhereClause>> where;
    std::vector<std::unique_ptr<expr::Program>> where_programs;

    // Results of member_info that must stay put.
    qor_sort_info sort_info{};
    std::vector<int32_t> sort_keys_visible;

    // The observations of a member of an engine's library; null for a member file.
    std::unique_ptr<MemberBackend> backend;
};

inline Member *as_member(qor_member *m) { return static_cast<Member *>(m); }

// Opening and closing (member_open.cpp).
// On success the request's parsed options are released (the member keeps
// its own copy); on failure they stay for the caller to release.
qor_status open_member(qor_open_request &request, Member *&out);
qor_status close_member(Member *member);

// Observations (member_io.cpp).
qor_status read_next(Member &member, qor_observation_request *request);
qor_status rewind_member(Member &member, qor_observation_request *request);
qor_status update_current(Member &member);
qor_status append_observation(Member &member, qor_observation_request *request);
qor_status delete_current(Member &member);
// Fixes the layout of a new member (first observation or close).
qor_status fix_layout(Member &member);
void rebuild_view(Member &member);
// Rebuilds visible_index from visible_names.
void index_view(Member &member);
void clear_buffer(Member &member);

// Where clauses (member_where.cpp).
qor_status compile_where(std::string_view text, std::unique_ptr<WhereClause> &out);
qor_status apply_where(Member &member, std::unique_ptr<WhereClause> clause, bool replace);

// The dispatch table every open member carries (data_routines.cpp).
const qor_member_ops *member_ops();

// The engine's current date-time, seconds since 1 January 1960.
double now_datetime();

}  // namespace qor::data

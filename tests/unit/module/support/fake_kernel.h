// A kernel of the tests' own for driving the module's step function in
// process: every routine family the step uses, with switches for the
// failures the real host never shows (an extension that will not load, a
// pool that will not open), and the log captured as lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qorhost/kernel.h"
#include "qorhost/parse.h"

namespace fake {

struct StepInput {
    uint32_t flags = 0;
    std::string script;       // INFILE=, empty for none
    bool has_script = false;
    std::string assignments;  // the SUBMIT string
    bool has_assignments = false;
    std::string block;        // the SUBMIT block
    bool has_block = false;
    int16_t parse_status = 0;
};

struct Switches {
    bool vnlua_missing = false;
    bool vnefnc_missing = false;
    bool state_refused = false;  // vnlua hands out no state
    bool vnstring_available = false;  // the string extension is the host's real one
    bool loader_pool_fails = false;   // the loader's named pools cannot be made
    int pool_open_failures_after = -1;  // open fails after this many successful opens
    std::string debug_setting;
    bool buffer_fails = false;
    bool stage_fails = false;
    // The data family is the host's real engine; these make it fail.
    bool split_fails = false;          // the name split reports a failure (names still filled)
    qor_status get_number_fails = 0;   // get_number returns this status when non-zero
    bool vardef_init_fails = false;
    qor_status vardef_commit_fails = 0;
    int64_t observation_count = -1;    // reported for every member when not negative
    qor_status close_fails = 0;        // close_member returns this status when non-zero
    bool print_throws = false;         // print_text throws std::bad_alloc, as a host out of memory
};

class Kernel {
public:
    Kernel();
    ~Kernel();

    // Runs the module's step function; returns its end code.
    int32_t run_step(const StepInput &input);

    std::vector<std::string> log;
    Switches switches;
    qor_kernel kernel{};
    size_t open_pools = 0;
    // Blocks the module took from pools, by the flags it passed.
    std::map<uint32_t, int> pool_allocations;
    // What the module did with its submission handle.
    int submit_begins = 0, submit_ends = 0, submit_runs = 0;
    std::vector<std::string> submitted;
    std::vector<uint32_t> line_cells;
    // Members the module closed through the data family.
    int members_closed = 0;

    // The data the module gave with its math handler (its Lua state), and a
    // report of an exception the way the host's signal handler makes it.
    void *math_handler_data() const;
    void report_math_exception() const;

    // Extension modules of the test's own: name -> entry points by name;
    // and how often each name was loaded.
    std::map<std::string, std::map<std::string, void *>> extensions;
    std::map<std::string, int> extension_loads;

    // Extension modules released so far (by any fake kernel).
    int released_extensions() const;

    static Kernel &current();
};

// A step whose SUBMIT block is `code`, with the statement flags given.
inline StepInput block(const std::string &code, uint32_t flags = 0) {
    StepInput in;
    in.block = code;
    in.has_block = true;
    in.flags = flags;
    return in;
}

// Index of the first log line equal to `line` at or after `from`, or -1.
int find_line(const std::vector<std::string> &log, const std::string &line, size_t from = 0);

}  // namespace fake

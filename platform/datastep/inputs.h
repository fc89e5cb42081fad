// The data sets a SET or MERGE statement reads, with the BY groups over
// them. Every source reads one observation ahead of the one in the row, so
// that END=, LAST.x and the sort check know what comes next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/routine.h"
#include "datastep/pdv.h"
#include "qorhost/data.h"

namespace qor::datastep {

struct KeyPart {
    std::string name;
    bool descending = false;
    bool is_text = false;
    int32_t at = 0;      // in a key buffer
    int32_t length = 8;  // in a key buffer
    int32_t first = -1;  // FIRST.name and LAST.name in the frame
    int32_t last = -1;
};

class Source {
public:
    Source() = default;
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    ~Source();

    struct Copy {
        int32_t from;  // in the observation buffer
        int32_t to;    // in the frame
        int32_t from_length;
        int32_t to_length;
        bool is_text;
    };

    std::string spec;          // as written, without IN=
    std::string display_name;  // LIB.MEMBER
    qor_member *member = nullptr;
    qor_observation_request request{};
    std::vector<Copy> copies;
    std::vector<std::pair<int32_t, int32_t>> key_from;  // offset, length in the buffer per key part
    int32_t in_flag = -1;  // IN= in the frame
    int64_t nobs = 0;
    int64_t taken = 0;     // observations copied into the row

    bool loaded = false;
    bool has_ahead = false;
    std::vector<unsigned char> ahead;  // the next observation
    std::vector<unsigned char> ahead_key;
    std::vector<unsigned char> taken_key;
    // Direct access (POINT=): the delivered observations' record numbers.
    std::vector<uint64_t> positions;

    // Reads the next observation ahead; false on a read failure.
    bool load(const std::vector<KeyPart> &key, size_t key_size);
    // Copies the observation ahead into the frame and reads the next one.
    void copy_into(unsigned char *frame) const;
};

class InputStatement {
public:
    enum class Kind { set, merge };

    // Opens the data sets of "a b(in=x) END=e NOBS=n POINT=p" and adds
    // their variables to the row. False with `error` set.
    bool open(Kind kind, std::string_view text, compiler::Routine &routine, ProgramDataVector &pdv,
              std::string &error);
    // BY [DESCENDING] name ...: the groups, their FIRST.x and LAST.x.
    bool set_by(std::string_view text, compiler::Routine &routine, ProgramDataVector &pdv,
                std::string &error);
    bool has_by() const { return !key_.empty(); }
    // The WHERE statement: joined to each data set's own clause.
    bool add_where(std::string_view text, std::string &error);

    // Runs the statement: the row gets the next observation
    // (Outcome::ended), or the step is over (stopped) or failed.
    compiler::Outcome execute(unsigned char *frame);
    // The message of a failed run.
    const std::string &run_error() const { return run_error_; }
    // Notes at the end of the step (observations read, many-to-many merges).
    void report(bool step_failed) const;
    void close();

private:
    compiler::Outcome execute_set(unsigned char *frame);
    compiler::Outcome execute_set_by(unsigned char *frame);
    compiler::Outcome execute_merge(unsigned char *frame);
    compiler::Outcome execute_merge_by(unsigned char *frame);
    compiler::Outcome execute_point(unsigned char *frame);
    bool ensure_loaded(Source &s);
    bool take(Source &s, unsigned char *frame);
    int compare_keys(const unsigned char *a, const unsigned char *b, size_t parts) const;
    size_t first_difference(const unsigned char *a, const unsigned char *b) const;
    void clear_inputs(unsigned char *frame) const;
    void set_first_last(unsigned char *frame, const unsigned char *key, const unsigned char *next,
                        bool starts_group) const;
    const unsigned char *lowest_ahead(size_t *index = nullptr) const;
    compiler::Outcome fail(std::string message);

    Kind kind_ = Kind::set;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<KeyPart> key_;
    size_t key_size_ = 0;
    std::vector<std::pair<int32_t, int32_t>> input_columns_;  // offset, length (text: negative)
    int32_t end_flag_ = -1;
    int32_t point_ = -1;
    size_t current_ = 0;
    size_t last_source_ = SIZE_MAX;
    std::vector<unsigned char> previous_key_;
    bool has_previous_ = false;
    std::vector<unsigned char> group_key_;
    bool in_group_ = false;
    std::vector<int64_t> group_counts_;
    int64_t many_to_many_ = 0;
    std::string run_error_;
};

}  // namespace qor::datastep

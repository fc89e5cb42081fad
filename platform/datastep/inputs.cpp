/*
 * Feeds the row of a DATA step from the data sets of a SET or MERGE statement. `open` opens the
 * sources and ties their variables to frame columns, `set_by` lays out the BY key, and `execute`
 * then delivers one row a call along one of five paths. Except with POINT=, each source holds its
 * next observation in `ahead`; `take` copies that into the row and loads another, and the END=,
 * FIRST. and LAST. flags come from comparing what is ahead. `set_by` and `add_where` need the
 * opened sources and belong before the first `execute`, since reading ahead begins there.
 */
#include "datastep/inputs.h"

#include <cstring>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/member.h"
#include "datastep/step_text.h"
#include "expr/missing.h"
#include "expr/program.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "qorhost/status.h"

namespace qor::datastep {

namespace {

// Copying the bytes means the frame address need not be aligned for a double.
void write_missing(unsigned char *at) {
    double m = expr::ordinary_missing();
    std::memcpy(at, &m, 8);
}

// A negative offset stands for a flag the step did not ask for, so callers may pass any flag slot
// without testing it first.
void write_flag(unsigned char *frame, int32_t offset, bool on) {
    if (offset < 0) return;
    double v = on ? 1.0 : 0.0;
    std::memcpy(frame + offset, &v, 8);
}

std::string format_text(const qor_variable &v, bool informat) {
    const char *name = informat ? v.informat : v.format;
    int16_t length = informat ? v.informat_length : v.format_length;
    int width = informat ? v.informat_width : v.format_width;
    int decimals = informat ? v.informat_decimals : v.format_decimals;
    // A null or zero-length name becomes an empty one; the width and decimals are still passed on.
    std::string_view n = name && length > 0 ? std::string_view(name, static_cast<size_t>(length)) : std::string_view();
    return join_format(n, width, decimals);
}

}  // namespace

Source::~Source() {
    // `member` is null when the data set did not open, and then there is nothing to close.
    if (member) data::data_routines()->close_member(member, 0);
}

// The end of the data is a success with `has_ahead` false; any other bad status returns false.
// Callers therefore have to test both the result and `has_ahead`.
bool Source::load(const std::vector<KeyPart> &key, size_t key_size) {
    loaded = true;
    qor_status status = member->ops->read(&request);
    if (status != QOR_OK) {
        has_ahead = false;
        return status == QOR_END_OF_DATA;
    }
    ++member->observations_read;
    const unsigned char *record = request.record;
    // A data set without variables has empty records.
    if (!ahead.empty()) std::memcpy(ahead.data(), record, ahead.size());
    if (!key.empty()) {
        // The blanks pad text that is shorter here than in another source: a 4-byte BY variable in
        // a 12-byte key part gives 4 bytes of text and 8 blanks, so keys from different data sets
        // compare byte for byte in the same layout.
        ahead_key.assign(key_size, ' ');
        for (size_t p = 0; p < key.size(); ++p) {
            auto [from, length] = key_from[p];
            size_t n = static_cast<size_t>(length < key[p].length ? length : key[p].length);
            std::memcpy(ahead_key.data() + key[p].at, record + from, n);
        }
    }
    has_ahead = true;
    return true;
}

// Text is cut or blank-padded to the frame's length. From 12 bytes into a column of 8, the first 8
// are copied; from 4 bytes into 8, 4 are copied and 4 blanks follow, which also wipes the tail of
// an earlier, longer value.
void Source::copy_into(unsigned char *frame) const {
    const unsigned char *record = ahead.data();
    for (const Copy &c : copies) {
        if (!c.is_text) {
            std::memcpy(frame + c.to, record + c.from, 8);
            continue;
        }
        int32_t n = c.from_length < c.to_length ? c.from_length : c.to_length;
        std::memcpy(frame + c.to, record + c.from, static_cast<size_t>(n));
        if (n < c.to_length) std::memset(frame + c.to + n, ' ', static_cast<size_t>(c.to_length - n));
    }
}

bool InputStatement::open(Kind kind, std::string_view text, compiler::Routine &routine,
                          ProgramDataVector &pdv, std::string &error) {
    kind_ = kind;
    const char *statement = kind == Kind::set ? "SET" : "MERGE";
    std::vector<DataSetSpec> sets;
    std::vector<std::pair<std::string, std::string>> options;
    if (!parse_data_set_list(text, sets, options, error)) return false;
    if (sets.empty()) {
        error = std::string(statement) + " names no data set";
        return false;
    }
    // Finds or declares the numeric variable behind an option and returns its frame offset.
    // Failure is -2 because -1 already means that the option was not given.
    auto flag = [&](const std::string &name, const char *what) -> int32_t {
        if (!is_valid_name(name)) {
            error = std::string("The ") + what + " variable " + name + " is not a valid name";
            return -2;
        }
        std::optional<expr::Column> c = routine.variable(name);
        if (c && c->is_text) {
            error = std::string("The ") + what + " variable " + name + " must be numeric";
            return -2;
        }
        if (!c) c = routine.declare(name, false, 8);
        VariableAttributes &a = pdv.attributes(name);
        a.automatic = true;
        a.retained = true;
        return c->offset;
    };
    int32_t nobs_flag = -1;
    for (auto &[key, value] : options) {
        // An unknown option leaves `slot` null. MERGE accepts END= alone, so NOBS= and POINT= are
        // refused there although they have slots.
        int32_t *slot = key == "END" ? &end_flag_ : key == "NOBS" ? &nobs_flag : key == "POINT" ? &point_ : nullptr;
        if (!slot || (kind == Kind::merge && key != "END")) {
            error = "The option " + key + "= is not valid in " + statement;
            return false;
        }
        if ((*slot = flag(value, key.c_str())) == -2) return false;
        if (key == "POINT") pdv.attributes(value).retained = false;
    }
    const qor_data_routines *R = data::data_routines();
    for (DataSetSpec &spec : sets) {
        auto source = std::make_unique<Source>();
        // IN= belongs to the step, not to the data set, so it is taken out before the remaining
        // options become part of the spec that is opened.
        std::optional<std::string> in = take_option(spec.options, "IN");
        source->spec = spec.name + spec.options;
        qor_status status = data::open_data_set(source->spec, QOR_OPEN_INPUT, source->member);
        if (status != QOR_OK) {
            error = "The data set " + source->spec + " could not be opened for input";
            // Keeps the Source destructor from closing a data set that did not open.
            source->member = nullptr;
            return false;
        }
        data::Member *m = data::as_member(source->member);
        source->display_name = m->libref + "." + m->name;
        source->request.member = source->member;
        source->ahead.assign(m->header.record_length, 0);
        R->member_info(source->member, QOR_INFO_LOGICAL_NOBS, &source->nobs);
        if (in && (source->in_flag = flag(*in, "IN=")) == -2) return false;
        int32_t count = 0;
        R->member_nvars(source->member, &count);
        for (int32_t n = 1; n <= count; ++n) {
            qor_variable v{};
            R->variable_info(source->member, n, &v);
            std::string name(v.name, static_cast<size_t>(v.name_length));
            bool is_text = v.type == QOR_TYPE_CHARACTER;
            std::optional<expr::Column> c = routine.variable(name);
            if (c && c->is_text != is_text) {
                error = "The variable " + name + " of " + source->display_name + " is " +
                        (is_text ? "character" : "numeric") + " but already " +
                        (c->is_text ? "character" : "numeric") + " in this step";
                return false;
            }
            VariableAttributes &a = pdv.attributes(name);
            // The first to bring in a variable settles its length: if one data set has NAME with 8
            // bytes and a later one with 12, the column stays at 8 and `copy_into` cuts the longer
            // values. Format, informat and label are likewise taken just when the variable is
            // declared here, and only where still empty.
            if (!c) {
                c = routine.declare(name, is_text, is_text ? v.length : 8);
                if (a.format.empty()) a.format = format_text(v, false);
                if (a.informat.empty()) a.informat = format_text(v, true);
                if (a.label.empty() && v.label && v.label_length > 0)
                    a.label.assign(v.label, static_cast<size_t>(v.label_length));
            }
            a.retained = true;
            source->copies.push_back({v.offset, c->offset, v.length, c->length, is_text});
            bool known = false;
            for (auto &col : input_columns_)
                if (col.first == c->offset) known = true;
            // The sign carries the type for `clear_inputs`: -12 is a text column of 12 bytes to
            // blank, 8 a number to set missing. A variable shared by several data sets is listed
            // once.
            if (!known) input_columns_.emplace_back(c->offset, is_text ? -c->length : 8);
        }
        sources_.push_back(std::move(source));
    }
    // NOBS= is the sum over the sources, 8 for data sets of 3 and 5. It is stored as an initial
    // value, so the step can use it before this statement first runs.
    if (nobs_flag >= 0) {
        int64_t total = 0;
        for (const auto &s : sources_) total += s->nobs;
        expr::Column c{false, nobs_flag, 8};
        routine.set_initial(c, static_cast<double>(total), {});
    }
    if (point_ >= 0) {
        // The observations each source delivers, by record number.
        for (auto &s : sources_) {
            // The read request stands one past the observation just delivered, hence the minus
            // one. Observations that the reading does not deliver get no entry, so POINT= counts
            // delivered ones.
            while (s->member->ops->read(&s->request) == QOR_OK)
                s->positions.push_back(static_cast<uint64_t>(s->request.position - 1));
            // The scan is no reading of the step's: the note counts the
            // observations POINT= takes.
            data::Member *m = data::as_member(s->member);
            m->pass_reads = 0;
            m->most_reads = 0;
        }
    }
    group_counts_.assign(sources_.size(), 0);
    return true;
}

bool InputStatement::set_by(std::string_view text, compiler::Routine &routine, ProgramDataVector &pdv,
                            std::string &error) {
    if (!key_.empty()) {
        error = "The step has two BY statements";
        return false;
    }
    if (point_ >= 0) {
        error = "BY cannot be used with POINT=";
        return false;
    }
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    bool descending = false;
    for (const std::string &w : words) {
        if (kernel::same_name(w, "DESCENDING")) {
            descending = true;
            continue;
        }
        if (!is_valid_name(w)) {
            error = "BY " + w + " is not a variable name";
            return false;
        }
        KeyPart part;
        part.name = upper(w);
        part.descending = descending;
        // DESCENDING covers just the next name: in "DESCENDING A B", A descends and B ascends.
        descending = false;
        std::optional<expr::Column> c = routine.variable(w);
        if (!c) {
            error = "The BY variable " + w + " is not on the input data sets";
            return false;
        }
        part.is_text = c->is_text;
        // The part starts where the key ends so far, and its size is added after the loop below
        // has found the longest text in the sources. With a text A of 6 and 12 bytes and then a
        // numeric B, A takes bytes 0 to 11, B starts at 12 and the key has 20 bytes.
        part.at = static_cast<int32_t>(key_size_);
        part.length = 8;
        for (auto &s : sources_) {
            data::Member *m = data::as_member(s->member);
            int32_t number = 0;
            if (data::data_routines()->find_variable(s->member, w.c_str(), w.size(), &number, 0) != QOR_OK) {
                error = "The BY variable " + w + " is not on " + s->display_name;
                return false;
            }
            qor_variable v{};
            data::data_routines()->variable_info(s->member, number, &v);
            if ((v.type == QOR_TYPE_CHARACTER) != part.is_text) {
                error = "The BY variable " + w + " has another type in " + s->display_name;
                return false;
            }
            if (part.is_text && v.length > part.length) part.length = v.length;
            // Pushed once per BY variable, in BY order, so that `load` can use the same index for
            // `key_from` and the key parts.
            s->key_from.emplace_back(v.offset, v.length);
            (void)m;
        }
        if (!part.is_text) part.length = 8;
        key_size_ += static_cast<size_t>(part.length);
        // Both flags are declared as numeric step variables, and their offsets are kept for
        // `set_first_last`.
        for (const char *prefix : {"FIRST.", "LAST."}) {
            std::string name = prefix + part.name;
            expr::Column col = routine.declare(name, false, 8);
            VariableAttributes &a = pdv.attributes(name);
            a.automatic = true;
            a.retained = true;
            (prefix[0] == 'F' ? part.first : part.last) = col.offset;
        }
        key_.push_back(std::move(part));
    }
    if (key_.empty()) {
        error = "BY names no variable";
        return false;
    }
    return true;
}

bool InputStatement::add_where(std::string_view text, std::string &error) {
    const qor_data_routines *R = data::data_routines();
    for (auto &s : sources_) {
        qor_where *where = nullptr;
        // Compiled anew for each source, because the member takes over the clause it is given.
        qor_status status = R->compile_where(text.data(), text.size(), &where);
        // The member takes the clause (or frees it).
        if (status == QOR_OK) status = R->apply_where(s->member, where, QOR_WHERE_AUGMENT);
        if (status != QOR_OK) {
            error = "The WHERE clause \"" + std::string(text) + "\" cannot be applied to " + s->display_name;
            return false;
        }
    }
    return true;
}

compiler::Outcome InputStatement::fail(std::string message) {
    run_error_ = std::move(message);
    return compiler::Outcome::failed;
}

// The first observation is read when the statement first needs it, not in `open`, so the key
// layout is complete by then. Later calls do nothing, as `take` does the further reading.
bool InputStatement::ensure_loaded(Source &s) {
    if (s.loaded) return true;
    return s.load(key_, key_size_);
}

void InputStatement::clear_inputs(unsigned char *frame) const {
    for (auto [offset, length] : input_columns_) {
        if (length < 0) std::memset(frame + offset, ' ', static_cast<size_t>(-length));
        else write_missing(frame + offset);
    }
}

// Compares the first `parts` key parts in BY order; negative means that `a` comes first. For a
// descending part the sign is turned: 5 against 3 gives a negative result, so 5 is delivered
// before 3.
int InputStatement::compare_keys(const unsigned char *a, const unsigned char *b, size_t parts) const {
    for (size_t p = 0; p < parts && p < key_.size(); ++p) {
        const KeyPart &k = key_[p];
        int c;
        if (k.is_text) {
            c = expr::compare_padded(std::string_view(reinterpret_cast<const char *>(a + k.at), static_cast<size_t>(k.length)),
                                     std::string_view(reinterpret_cast<const char *>(b + k.at), static_cast<size_t>(k.length)));
        } else {
            double x, y;
            std::memcpy(&x, a + k.at, 8);
            std::memcpy(&y, b + k.at, 8);
            c = expr::compare_numbers(x, y);
        }
        if (c) return k.descending ? -c : c;
    }
    return 0;
}

// Returns the index of the first BY variable that differs, or the number of BY variables when the
// keys are equal. Callers rely on that value being past the last valid index.
size_t InputStatement::first_difference(const unsigned char *a, const unsigned char *b) const {
    for (size_t p = 0; p < key_.size(); ++p)
        if (compare_keys(a + 0, b + 0, p + 1) != 0) return p;
    return key_.size();
}

const unsigned char *InputStatement::lowest_ahead(size_t *index) const {
    const unsigned char *best = nullptr;
    for (size_t i = 0; i < sources_.size(); ++i) {
        const Source &s = *sources_[i];
        if (!s.has_ahead) continue;
        // The strict comparison leaves ties with the source named earlier, so equal keys are
        // delivered in the order of the SET statement. The result is null once no source has
        // anything ahead.
        if (!best || compare_keys(s.ahead_key.data(), best, key_.size()) < 0) {
            best = s.ahead_key.data();
            if (index) *index = i;
        }
    }
    return best;
}

// A change in one BY variable also starts and ends the groups of those after it. With BY A B and
// the keys (1,1), (1,2), (2,1), the middle row differs from the one before at index 1, giving
// FIRST.A=0 and FIRST.B=1, and from the next at index 0, giving LAST.A=1 and LAST.B=1. No next key
// sets each LAST. flag; `starts_group` false clears each FIRST. flag.
void InputStatement::set_first_last(unsigned char *frame, const unsigned char *key, const unsigned char *next,
                                    bool starts_group) const {
    size_t changed_before = starts_group ? (has_previous_ ? first_difference(previous_key_.data(), key) : 0)
                                         : key_.size();
    size_t changed_after = next ? first_difference(key, next) : 0;
    for (size_t p = 0; p < key_.size(); ++p) {
        write_flag(frame, key_[p].first, p >= changed_before);
        write_flag(frame, key_[p].last, p >= changed_after);
    }
}

// Copies the observation ahead of `s` into the row and reads on, checking
// that the data set keeps its BY order.
bool InputStatement::take(Source &s, unsigned char *frame) {
    s.copy_into(frame);
    ++s.taken;
    // Saved before `load` overwrites `ahead_key`; the sort check and the FIRST. and LAST. flags
    // need the key of the row just taken.
    if (!key_.empty()) s.taken_key = s.ahead_key;
    if (!s.load(key_, key_size_)) {
        fail("The data set " + s.display_name + " could not be read after observation " + std::to_string(s.taken));
        return false;
    }
    // `compare_keys` already allows for DESCENDING, so a negative result is a break of the order
    // in either direction. Equal keys pass. The message names the first BY variable that differs
    // and numbers the observation ahead, one more than those taken.
    if (!key_.empty() && s.has_ahead && compare_keys(s.ahead_key.data(), s.taken_key.data(), key_.size()) < 0) {
        size_t p = first_difference(s.taken_key.data(), s.ahead_key.data());
        fail("The data set " + s.display_name + " is not sorted by " + key_[p < key_.size() ? p : 0].name +
             ": observation " + std::to_string(s.taken + 1) + " comes after a greater value");
        return false;
    }
    return true;
}

compiler::Outcome InputStatement::execute(unsigned char *frame) {
    // `open` refuses POINT= for MERGE and `set_by` refuses BY beside it, so `execute_point` has
    // neither case to handle.
    if (point_ >= 0) return execute_point(frame);
    if (kind_ == Kind::set) return key_.empty() ? execute_set(frame) : execute_set_by(frame);
    return key_.empty() ? execute_merge(frame) : execute_merge_by(frame);
}

// Reads the data sets one after the other, stepping over those that are empty or used up. `ended`
// reports a delivered row, `stopped` that no source has one left.
compiler::Outcome InputStatement::execute_set(unsigned char *frame) {
    while (current_ < sources_.size()) {
        Source &s = *sources_[current_];
        if (!ensure_loaded(s)) return fail("The data set " + s.display_name + " could not be read");
        if (!s.has_ahead) {
            ++current_;
            continue;
        }
        // On a change of data set, variables found only in the previous one would otherwise keep
        // its last values. SIZE_MAX marks that no row was delivered yet.
        if (last_source_ != current_ && last_source_ != SIZE_MAX) clear_inputs(frame);
        last_source_ = current_;
        if (!take(s, frame)) return compiler::Outcome::failed;
        for (auto &other : sources_) write_flag(frame, other->in_flag, other.get() == &s);
        if (end_flag_ >= 0) {
            // When this source has run out, the later ones are loaded until one has an
            // observation. For data sets of 2, 0 and 0 observations END= is thus already 1 on the
            // second row. Loading early loses nothing, since `ensure_loaded` does not load a
            // source twice.
            bool more = s.has_ahead;
            for (size_t j = current_ + 1; !more && j < sources_.size(); ++j) {
                if (!ensure_loaded(*sources_[j])) return fail("The data set " + sources_[j]->display_name + " could not be read");
                more = sources_[j]->has_ahead;
            }
            write_flag(frame, end_flag_, !more);
        }
        return compiler::Outcome::ended;
    }
    return compiler::Outcome::stopped;
}

// Interleaves the sources: each call delivers the lowest key ahead, so all of them must be loaded
// before the choice.
compiler::Outcome InputStatement::execute_set_by(unsigned char *frame) {
    for (auto &s : sources_)
        if (!ensure_loaded(*s)) return fail("The data set " + s->display_name + " could not be read");
    size_t index = 0;
    if (!lowest_ahead(&index)) return compiler::Outcome::stopped;
    Source &s = *sources_[index];
    if (last_source_ != index && last_source_ != SIZE_MAX) clear_inputs(frame);
    last_source_ = index;
    if (!take(s, frame)) return compiler::Outcome::failed;
    for (auto &other : sources_) write_flag(frame, other->in_flag, other.get() == &s);
    // Looked up after `take` has read on, so the next key may come from the same source or
    // another; null means this was the last row.
    const unsigned char *next = lowest_ahead();
    set_first_last(frame, s.taken_key.data(), next, true);
    previous_key_ = s.taken_key;
    has_previous_ = true;
    write_flag(frame, end_flag_, next == nullptr);
    return compiler::Outcome::ended;
}

// Joins observations by position until the longest data set ends. Data sets of 3 and 5
// observations give 5 rows; in the last two, the first one's IN= is 0 and variables it alone
// supplies are missing. Where data sets share a variable, the one named later overwrites it.
compiler::Outcome InputStatement::execute_merge(unsigned char *frame) {
    bool any = false;
    for (auto &s : sources_)
        if (!ensure_loaded(*s)) return fail("The data set " + s->display_name + " could not be read");
    for (auto &s : sources_) any = any || s->has_ahead;
    if (!any) return compiler::Outcome::stopped;
    clear_inputs(frame);
    bool more = false;
    for (auto &s : sources_) {
        // Kept before `take`, which moves `has_ahead` on to the following observation.
        bool has = s->has_ahead;
        write_flag(frame, s->in_flag, has);
        if (has && !take(*s, frame)) return compiler::Outcome::failed;
        more = more || s->has_ahead;
    }
    write_flag(frame, end_flag_, !more);
    return compiler::Outcome::ended;
}

compiler::Outcome InputStatement::execute_merge_by(unsigned char *frame) {
    for (auto &s : sources_)
        if (!ensure_loaded(*s)) return fail("The data set " + s->display_name + " could not be read");
    // The group goes on while some source still has an observation with its key ahead.
    auto continues = [&] {
        for (auto &s : sources_)
            if (s->has_ahead && compare_keys(s->ahead_key.data(), group_key_.data(), key_.size()) == 0) return true;
        return false;
    };
    bool starts = !in_group_ || !continues();
    if (starts) {
        if (in_group_) {
            // A finished group counts as many-to-many if at least two sources gave more than one
            // observation: counts of 2 and 3 do, counts of 1 and 3 do not.
            int with_more = 0;
            for (int64_t c : group_counts_) with_more += c > 1;
            if (with_more > 1) ++many_to_many_;
            in_group_ = false;
        }
        const unsigned char *lowest = lowest_ahead();
        if (!lowest) return compiler::Outcome::stopped;
        group_key_.assign(lowest, lowest + key_size_);
        in_group_ = true;
        // Clearing at the start of a group, not for each row, is what makes one-to-many work. If
        // one data set has a key once and another three times, the single observation's values
        // stay in the row for the second and third rows. The IN= flags hold for the whole group in
        // the same way.
        clear_inputs(frame);
        for (size_t i = 0; i < sources_.size(); ++i) {
            Source &s = *sources_[i];
            bool in = s.has_ahead && compare_keys(s.ahead_key.data(), group_key_.data(), key_.size()) == 0;
            write_flag(frame, s.in_flag, in);
            group_counts_[i] = 0;
        }
    }
    for (size_t i = 0; i < sources_.size(); ++i) {
        Source &s = *sources_[i];
        // A source that has no more of this key is passed over and leaves its last values in
        // place.
        if (!s.has_ahead || compare_keys(s.ahead_key.data(), group_key_.data(), key_.size()) != 0) continue;
        if (!take(s, frame)) return compiler::Outcome::failed;
        ++group_counts_[i];
    }
    // If the group goes on, the next key equals this one and every LAST. flag is 0; otherwise the
    // lowest key ahead decides which groups end here.
    const unsigned char *next = continues() ? group_key_.data() : lowest_ahead();
    set_first_last(frame, group_key_.data(), next, starts);
    if (starts) {
        previous_key_ = group_key_;
        has_previous_ = true;
    }
    write_flag(frame, end_flag_, next == nullptr);
    return compiler::Outcome::ended;
}

compiler::Outcome InputStatement::execute_point(unsigned char *frame) {
    double wanted;
    std::memcpy(&wanted, frame + point_, 8);
    // A missing value becomes 0 and fails the range test; a fraction such as 2.5 is cut to 2 and
    // fails the comparison with the wanted value.
    int64_t k = expr::is_missing(wanted) ? 0 : static_cast<int64_t>(wanted);
    if (k < 1 || static_cast<double>(k) != wanted) return fail("POINT= gives no observation: " + std::string(expr::is_missing(wanted) ? "." : std::to_string(wanted)));
    // The sources are numbered as if laid end to end. With 3 and 5 observations, POINT=4 passes
    // the first source, leaving `k` at 1, and takes the first position of the second.
    for (auto &s : sources_) {
        if (static_cast<size_t>(k) > s->positions.size()) {
            k -= static_cast<int64_t>(s->positions.size());
            continue;
        }
        data::Member *m = data::as_member(s->member);
        if (m->file.read(s->positions[static_cast<size_t>(k - 1)], m->record.data()) != QOR_OK)
            return fail("Observation " + std::to_string(k) + " of " + s->display_name + " could not be read");
        // `copy_into` reads from `ahead`, so the record goes through that buffer here too.
        if (!s->ahead.empty()) std::memcpy(s->ahead.data(), m->buffer(), s->ahead.size());
        s->copy_into(frame);
        ++s->taken;
        ++m->pass_reads;
        for (auto &other : sources_) write_flag(frame, other->in_flag, other.get() == s.get());
        return compiler::Outcome::ended;
    }
    return fail("POINT= gives no observation: " + std::to_string(static_cast<long long>(wanted)));
}

void InputStatement::report(bool) const {
    lang::Language &language = lang::Language::current();
    int64_t repeated = many_to_many_;
    // A group is counted when the next `execute` finds it finished. If the step ended before that
    // call, the last group is still open and is counted here.
    if (in_group_) {
        int with_more = 0;
        for (int64_t c : group_counts_) with_more += c > 1;
        if (with_more > 1) ++repeated;
    }
    if (repeated > 0)
        language.note("MERGE met " + std::to_string(repeated) + (repeated == 1 ? " BY group" : " BY groups") +
                      " repeated in more than one data set; their observations were matched in order.");
    // The data engine notes what each data set gave when it is closed.
}

void InputStatement::close() {
    // Destroying the sources closes their members.
    sources_.clear();
}

}  // namespace qor::datastep

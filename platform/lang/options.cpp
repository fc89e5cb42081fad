/*
 * Holds the system options: a static table of specs gives the rules, and OptionTable pairs each
 * spec with a current value. Names are resolved in find_mutable, which also understands aliases
 * and the NO prefix. Texts from the defaults and from set are checked and converted in assign,
 * while set_flag writes booleans directly. Both setters write the value last, so a refused change
 * leaves the old one in place. Texts registered through follow are computed at each read instead
 * of taken from the stored value.
 */
#include "lang/options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "kernel/names.h"
#include "lang/macro_text.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// An unset or empty HOME falls back to the current directory: registry.db becomes
// ./.qor/registry.db.
std::string home_file(const char *file) {
    const char *home = std::getenv("HOME");
    std::string dir = home && *home ? std::string(home) : std::string(".");
    return dir + "/.qor/" + file;
}

OptionSpec flag(const char *name, const char *on, const char *description,
                std::vector<const char *> aliases = {}) {
    return {name, std::move(aliases), OptionKind::boolean, on, 0, 0, false, false, description};
}

OptionSpec integer(OptionKind kind, const char *name, const char *value, int64_t minimum,
                   int64_t maximum, const char *description,
                   std::vector<const char *> aliases = {}) {
    return {name, std::move(aliases), kind, value, minimum, maximum, false, false, description};
}

OptionSpec text(const char *name, const char *value, const char *description,
                bool read_only = false, bool single_character = false) {
    return {name, {}, OptionKind::text, value, 0, 0, read_only, single_character, description};
}

OptionSpec data_set(const char *name, const char *value, const char *description) {
    OptionSpec spec = text(name, value, description);
    // data_set_name is the last field of OptionSpec, beyond those that text fills in, so it is set
    // afterwards.
    spec.data_set_name = true;
    return spec;
}

// Accepts 1 to longest characters, a letter or underscore first and digits after that; plain
// ranges keep the test independent of the locale.
bool name_part(std::string_view part, size_t longest) {
    if (part.empty() || part.size() > longest) return false;
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(part[0])) return false;
    for (char c : part)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// A data set name as LIB.MEMBER in upper case (WORK for a one-level name),
// or _NULL_; empty when the text is no such name.
std::string data_set_value(std::string_view text) {
    std::string name = kernel::upper_name(trim(text));
    // Tested before the split, since otherwise it would come out as WORK._NULL_.
    if (name == "_NULL_") return name;
    // Splits at the first dot: SALES becomes WORK.SALES and A.B stays as it is, while A.B.C leaves
    // B.C as the member, which name_part refuses for its dot.
    size_t dot = name.find('.');
    std::string libref = dot == std::string::npos ? "WORK" : name.substr(0, dot);
    std::string member = dot == std::string::npos ? name : name.substr(dot + 1);
    if (!name_part(libref, 8) || !name_part(member, 32)) return {};
    return libref + "." + member;
}

// clang-format off
const std::vector<OptionSpec> &specs() {
    // The specs keep bare pointers to these strings, so they are static and built before the
    // table. HOME is therefore read once, on the first call.
    static const std::string user_registry = home_file("registry.db");
    static const std::string system_registry = home_file("system-registry.db");
    // Options point at these specs for as long as they exist, so the table is static and constant.
    static const std::vector<OptionSpec> table = {
        flag("SOURCE", "1", "Writes program lines to the log"),
        flag("NOTES", "1", "Writes NOTE lines to the log; NONOTES drops every one"),
        integer(OptionKind::int32, "LINESIZE", "132", 64, 256, "Line size of the log and the listing", {"LS"}),
        integer(OptionKind::int32, "PAGESIZE", "60", 15, 32767, "Lines per page of the listing", {"PS"}),
        flag("CENTER", "1", "Centers procedure output", {"CENTRE"}),
        flag("DATE", "1", "Prints the date on listing pages"),
        flag("NUMBER", "1", "Prints page numbers on listing pages"),
        integer(OptionKind::int64, "OBS", "MAX", 0, kInt64Max, "Last observation to read (MAX: all)"),
        integer(OptionKind::int64, "FIRSTOBS", "1", 1, kInt64Max, "First observation to read"),
        text("MISSING", ".", "Character printed for missing numeric values", false, true),
        text("CMPLIB", "", "Libraries of compiled functions"),
        flag("MPRINT", "0", "Writes statements that macros generate"),
        flag("SYMBOLGEN", "0", "Writes the values macro references resolve to", {"SGEN"}),
        integer(OptionKind::int32, "ERRORS", "20", 0, kInt32Max, "Observations with data errors to report"),
        integer(OptionKind::int32, "YEARCUTOFF", "1940", 1582, 19900, "First year of the 100-year span for two-digit years"),
        text("ENCODING", "UTF-8", "Encoding of the session", true),
        text("WORK", "", "Directory of the WORK library", true),
        flag("MATHTRAPS", "0", "Traps floating-point exceptions in user code"),
        text("REGUSER", user_registry.c_str(), "File of the user registry"),
        text("REGSYSTEM", system_registry.c_str(), "File of the system registry"),
        text("DEBUG", "", "Debugging setting of the statement parser (SYN, SEM)"),
        flag("STEPTIMES", "1", "Writes the real and CPU time of every step"),
        data_set("_LAST_", "_NULL_", "The last data set created; read by a procedure without DATA="),
        text("METADATAHOST", "127.0.0.1", "Host of the metadata server"),
        integer(OptionKind::int32, "METADATAPORT", "8561", 0, 65535, "Port of the metadata server (0: none)"),
        integer(OptionKind::int32, "METADATATIMEOUT", "60", 0, 86400, "Seconds to wait for a metadata response (0: no limit)"),
        integer(OptionKind::int64, "LUAMEMMAX", "0", 0, kInt64Max, "Bytes of memory the Lua state may hold (0: no limit)"),
        integer(OptionKind::int64, "LUASTEPINSTR", "0", 0, kInt64Max, "Lua instructions a PROC LUA step may run (0: no limit)"),
        integer(OptionKind::int64, "LUASTEPTIME", "0", 0, kInt64Max, "Seconds of real time a PROC LUA step may run (0: no limit)"),
        integer(OptionKind::int64, "DSLOOPMAX", "0", 0, kInt64Max, "Loop passes one iteration of a DATA step may take (0: no limit)"),
    };
    return table;
}
// clang-format on

std::string kind_text(OptionKind kind) {
    switch (kind) {
        case OptionKind::boolean:
            return "boolean";
        case OptionKind::int32:
        case OptionKind::int64:
            return "integer";
        case OptionKind::text:
            return "text";
    }
    return "";
}

// Takes an optional sign and digits, with blanks around them trimmed: +5 gives 5, while 12x, a
// lone sign and an empty text fail. out is written on success only.
bool parse_integer(std::string_view text, int64_t &out) {
    std::string s(trim(text));
    if (s.empty()) return false;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    // strtoll reports overflow through errno but does not clear it on success, so a stale ERANGE
    // would refuse a valid number. 9223372036854775808, one above the int64 maximum, is refused
    // this way.
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

}  // namespace

OptionTable::OptionTable() {
    for (const OptionSpec &spec : specs()) {
        Option option;
        option.spec = &spec;
        std::string ignored;
        options_.push_back(std::move(option));
        // Goes to assign and not to set, which would refuse the read-only options such as WORK and
        // ENCODING.
        assign(options_.back(), spec.default_value, ignored);
    }
}

// The returned pointer leads into options_, which grows in the constructor alone, so later calls
// do not move the options it points at.
OptionTable::Option *OptionTable::find_mutable(std::string_view name, bool *negated) {
    if (negated) *negated = false;
    for (Option &o : options_) {
        // Names and aliases come before the NO prefix because NOTES itself starts with NO: it is
        // found here un-negated, while NONOTES goes on to the prefix step below, which looks up
        // NOTES.
        if (kernel::same_name(name, o.spec->name)) return &o;
        for (const char *alias : o.spec->aliases)
            if (kernel::same_name(name, alias)) return &o;
    }
    // More than two characters, so that NO alone does not become a search for an empty name.
    if (name.size() > 2 && kernel::same_name(name.substr(0, 2), "NO")) {
        Option *o = find_mutable(name.substr(2), nullptr);
        // Set for an option of any kind: NOLINESIZE returns LINESIZE with negated true, and it is
        // left to the setters to refuse it.
        if (o && negated) *negated = true;
        return o;
    }
    return nullptr;
}

const OptionTable::Option *OptionTable::find(std::string_view name, bool *negated) const {
    // The cast is allowed because find_mutable changes nothing; it is non-const for the pointer it
    // returns.
    return const_cast<OptionTable *>(this)->find_mutable(name, negated);
}

qor_status OptionTable::assign(Option &o, std::string_view value, std::string &error) {
    const OptionSpec &spec = *o.spec;
    std::string shown(value);
    switch (spec.kind) {
        case OptionKind::boolean: {
            std::string v = kernel::upper_name(trim(value));
            if (v == "1" || v == "YES")
                o.flag = true;
            else if (v == "0" || v == "NO")
                o.flag = false;
            else {
                error = "Invalid value '" + shown + "' for option " + spec.name +
                        ": a boolean option takes 1 or 0; write " + spec.name + " or NO" +
                        spec.name + ".";
                return QOR_ERR_OPTION_VALUE;
            }
            return QOR_OK;
        }
        case OptionKind::int32:
        case OptionKind::int64: {
            int64_t n = 0;
            bool ok = parse_integer(value, n);
            // MAX means the option's own upper limit: LINESIZE=MAX stores 256, OBS=MAX the int64
            // maximum.
            if (!ok && kernel::same_name(trim(value), "MAX")) {
                n = spec.maximum;
                ok = true;
            }
            if (!ok || n < spec.minimum || n > spec.maximum) {
                error = "Invalid value '" + shown + "' for option " + spec.name +
                        ": it must be an integer from " + std::to_string(spec.minimum) + " to " +
                        (spec.maximum == kInt64Max ? std::string("MAX")
                                                   : std::to_string(spec.maximum)) +
                        ".";
                return QOR_ERR_OPTION_VALUE;
            }
            o.number = n;
            return QOR_OK;
        }
        case OptionKind::text:
            // Counted without trimming, so a single blank is a valid MISSING character, and a dot
            // with a blank beside it is refused.
            if (spec.single_character && value.size() != 1) {
                error = "Invalid value '" + shown + "' for option " + spec.name +
                        ": it must be a single character.";
                return QOR_ERR_OPTION_VALUE;
            }
            // Stores the normalized name, not the text given, so readers get LIB.MEMBER in upper
            // case or _NULL_.
            if (spec.data_set_name) {
                std::string name = data_set_value(value);
                if (name.empty()) {
                    error = "Invalid value '" + shown + "' for option " + spec.name +
                            ": it must be a data set name (LIB.MEMBER or MEMBER) or _NULL_.";
                    return QOR_ERR_OPTION_VALUE;
                }
                o.text = std::move(name);
                return QOR_OK;
            }
            o.text = std::string(value);
            return QOR_OK;
    }
    return QOR_ERR_INTERNAL;
}

qor_status OptionTable::set(std::string_view name, std::string_view value, std::string &error) {
    bool negated = false;
    Option *o = find_mutable(name, &negated);
    if (!o) {
        error = "The option " + kernel::upper_name(name) + " is not known.";
        return QOR_ERR_NO_SUCH_OPTION;
    }
    // CENTER=0 is the form that takes a value; NOCENTER=1 is refused. For a non-boolean such as
    // NOLINESIZE the second message replaces the first.
    if (negated) {
        error = "The option " + kernel::upper_name(name) + " takes no value.";
        if (o->spec->kind != OptionKind::boolean)
            error = "The option " + kernel::upper_name(name) + " is not valid: " + o->spec->name +
                    " is not a boolean option.";
        return QOR_ERR_OPTION_VALUE;
    }
    if (o->spec->read_only) {
        error = std::string("The option ") + o->spec->name + " cannot be changed.";
        return QOR_ERR_OPTION_READ_ONLY;
    }
    return assign(*o, value, error);
}

qor_status OptionTable::set_flag(std::string_view name, std::string &error) {
    bool negated = false;
    Option *o = find_mutable(name, &negated);
    if (!o) {
        error = "The option " + kernel::upper_name(name) + " is not known.";
        return QOR_ERR_NO_SUCH_OPTION;
    }
    // The kind is checked before read_only, so a bare WORK is told that it needs a value.
    if (o->spec->kind != OptionKind::boolean) {
        error = std::string("The option ") + o->spec->name + " needs a value: write " +
                o->spec->name + "=value (it is " + kind_text(o->spec->kind) + ").";
        if (negated)
            error = "The option " + kernel::upper_name(name) + " is not valid: " + o->spec->name +
                    " is not a boolean option.";
        return QOR_ERR_OPTION_VALUE;
    }
    if (o->spec->read_only) {
        error = std::string("The option ") + o->spec->name + " cannot be changed.";
        return QOR_ERR_OPTION_READ_ONLY;
    }
    // CENTER stores true and NOCENTER false; aliases work alike, so NOCENTRE clears CENTER.
    o->flag = !negated;
    return QOR_OK;
}

// False also for an unknown name or another kind, so a mistyped name gives no error.
bool OptionTable::flag(std::string_view name) const {
    const Option *o = find(name);
    return o && o->spec->kind == OptionKind::boolean && o->flag;
}

// Gives 0 for an unknown name; the number of a boolean or text option also stays 0, as assign
// fills it for integers alone.
int64_t OptionTable::number(std::string_view name) const {
    const Option *o = find(name);
    return o ? o->number : 0;
}

std::string OptionTable::text(std::string_view name) const {
    const Option *o = find(name);
    if (!o) return {};
    return o->current ? o->current() : o->text;
}

std::string OptionTable::display(const Option &o) const {
    switch (o.spec->kind) {
        case OptionKind::boolean:
            return o.flag ? o.spec->name : std::string("NO") + o.spec->name;
        case OptionKind::int32:
        case OptionKind::int64:
            // The test is for the int64 maximum, not the option's own: OBS=MAX is listed as
            // OBS=MAX, but ERRORS=MAX as ERRORS=2147483647.
            if (o.number == kInt64Max) return std::string(o.spec->name) + "=MAX";
            return std::string(o.spec->name) + "=" + std::to_string(o.number);
        case OptionKind::text:
            return std::string(o.spec->name) + "=" + (o.current ? o.current() : o.text);
    }
    return {};
}

// An unknown name is ignored. The callback runs whenever text or display reads the option, so what
// it captures must live as long as it is registered.
void OptionTable::follow(std::string_view name, std::function<std::string()> current) {
    if (Option *o = find_mutable(name, nullptr)) o->current = std::move(current);
}

}  // namespace qor::lang

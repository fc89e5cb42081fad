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

std::string home_file(const char *file) {
    const char *home = std::getenv("HOME");
    std::string dir = home && *home ? std::string(home) : std::string(".");
    return dir + "/.qor/" + file;
}

const std::vector<OptionSpec> &specs() {
    static const std::vector<OptionSpec> table = [] {
        static std::string user_registry = home_file("registry.db");
        static std::string system_registry = home_file("system-registry.db");
        std::vector<OptionSpec> t = {
            {"SOURCE", {}, OptionKind::boolean, "1", 0, 0, false, false, "Writes program lines to the log"},
            {"NOTES", {}, OptionKind::boolean, "1", 0, 0, false, false, "Writes the runner's notes to the log"},
            {"LINESIZE", {"LS"}, OptionKind::int32, "132", 64, 256, false, false, "Line size of the log and the listing"},
            {"PAGESIZE", {"PS"}, OptionKind::int32, "60", 15, 32767, false, false, "Lines per page of the listing"},
            {"CENTER", {"CENTRE"}, OptionKind::boolean, "1", 0, 0, false, false, "Centers procedure output"},
            {"DATE", {}, OptionKind::boolean, "1", 0, 0, false, false, "Prints the date on listing pages"},
            {"NUMBER", {}, OptionKind::boolean, "1", 0, 0, false, false, "Prints page numbers on listing pages"},
            {"OBS", {}, OptionKind::int64, "9223372036854775807", 0, kInt64Max, false, false, "Last observation to read (MAX: all)"},
            {"FIRSTOBS", {}, OptionKind::int64, "1", 1, kInt64Max, false, false, "First observation to read"},
            {"MISSING", {}, OptionKind::text, ".", 0, 0, false, true, "Character printed for missing numeric values"},
            {"CMPLIB", {}, OptionKind::text, "", 0, 0, false, false, "Libraries of compiled functions"},
            {"MPRINT", {}, OptionKind::boolean, "0", 0, 0, false, false, "Writes statements that macros generate"},
            {"SYMBOLGEN", {"SGEN"}, OptionKind::boolean, "0", 0, 0, false, false, "Writes the values macro references resolve to"},
            {"ERRORS", {}, OptionKind::int32, "20", 0, kInt32Max, false, false, "Observations with data errors to report"},
            {"YEARCUTOFF", {}, OptionKind::int32, "1940", 1582, 19900, false, false, "First year of the 100-year span for two-digit years"},
            {"ENCODING", {}, OptionKind::text, "UTF-8", 0, 0, true, false, "Encoding of the session"},
            {"WORK", {}, OptionKind::text, "", 0, 0, true, false, "Directory of the WORK library"},
            {"MATHTRAPS", {}, OptionKind::boolean, "0", 0, 0, false, false, "Traps floating-point exceptions in user code"},
            {"REGUSER", {}, OptionKind::text, user_registry.c_str(), 0, 0, false, false, "File of the user registry"},
            {"REGSYSTEM", {}, OptionKind::text, system_registry.c_str(), 0, 0, false, false, "File of the system registry"},
            {"DEBUG", {}, OptionKind::text, "", 0, 0, false, false, "Debugging setting of the statement parser (SYN, SEM)"},
            {"STEPTIMES", {}, OptionKind::boolean, "1", 0, 0, false, false, "Writes the real and CPU time of every step"},
        };
        return t;
    }();
    return table;
}

std::string kind_text(OptionKind kind) {
    switch (kind) {
    case OptionKind::boolean: return "boolean";
    case OptionKind::int32:
    case OptionKind::int64: return "integer";
    case OptionKind::text: return "text";
    }
    return "";
}

bool parse_integer(std::string_view text, int64_t &out) {
    std::string s(trim(text));
    if (s.empty()) return false;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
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
        assign(options_.back(), spec.default_value, ignored);
    }
}

OptionTable::Option *OptionTable::find_mutable(std::string_view name, bool *negated) {
    if (negated) *negated = false;
    for (Option &o : options_) {
        if (kernel::same_name(name, o.spec->name)) return &o;
        for (const char *alias : o.spec->aliases)
            if (kernel::same_name(name, alias)) return &o;
    }
    if (name.size() > 2 && kernel::same_name(name.substr(0, 2), "NO")) {
        Option *o = find_mutable(name.substr(2), nullptr);
        if (o && negated) *negated = true;
        return o;
    }
    return nullptr;
}

const OptionTable::Option *OptionTable::find(std::string_view name, bool *negated) const {
    return const_cast<OptionTable *>(this)->find_mutable(name, negated);
}

qor_status OptionTable::assign(Option &o, std::string_view value, std::string &error) {
    const OptionSpec &spec = *o.spec;
    std::string shown(value);
    switch (spec.kind) {
    case OptionKind::boolean: {
        std::string v = kernel::upper_name(trim(value));
        if (v == "1" || v == "YES") o.flag = true;
        else if (v == "0" || v == "NO") o.flag = false;
        else {
            error = "Invalid value '" + shown + "' for option " + spec.name +
                    ": a boolean option takes 1 or 0; write " + spec.name + " or NO" + spec.name + ".";
            return QOR_ERR_OPTION_VALUE;
        }
        return QOR_OK;
    }
    case OptionKind::int32:
    case OptionKind::int64: {
        int64_t n = 0;
        bool ok = parse_integer(value, n);
        if (!ok && kernel::same_name(trim(value), "MAX")) {
            n = spec.maximum;
            ok = true;
        }
        if (!ok || n < spec.minimum || n > spec.maximum) {
            error = "Invalid value '" + shown + "' for option " + spec.name + ": it must be an integer from " +
                    std::to_string(spec.minimum) + " to " +
                    (spec.maximum == kInt64Max ? std::string("MAX") : std::to_string(spec.maximum)) + ".";
            return QOR_ERR_OPTION_VALUE;
        }
        o.number = n;
        return QOR_OK;
    }
    case OptionKind::text:
        if (spec.single_character && value.size() != 1) {
            error = "Invalid value '" + shown + "' for option " + spec.name + ": it must be a single character.";
            return QOR_ERR_OPTION_VALUE;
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
    if (o->spec->kind != OptionKind::boolean) {
        error = std::string("The option ") + o->spec->name + " needs a value: write " + o->spec->name +
                "=value (it is " + kind_text(o->spec->kind) + ").";
        if (negated)
            error = "The option " + kernel::upper_name(name) + " is not valid: " + o->spec->name +
                    " is not a boolean option.";
        return QOR_ERR_OPTION_VALUE;
    }
    if (o->spec->read_only) {
        error = std::string("The option ") + o->spec->name + " cannot be changed.";
        return QOR_ERR_OPTION_READ_ONLY;
    }
    o->flag = !negated;
    return QOR_OK;
}

bool OptionTable::flag(std::string_view name) const {
    const Option *o = find(name);
    return o && o->spec->kind == OptionKind::boolean && o->flag;
}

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
    case OptionKind::boolean: return o.flag ? o.spec->name : std::string("NO") + o.spec->name;
    case OptionKind::int32:
    case OptionKind::int64:
        if (o.number == kInt64Max) return std::string(o.spec->name) + "=MAX";
        return std::string(o.spec->name) + "=" + std::to_string(o.number);
    case OptionKind::text: return std::string(o.spec->name) + "=" + (o.current ? o.current() : o.text);
    }
    return {};
}

void OptionTable::follow(std::string_view name, std::function<std::string()> current) {
    if (Option *o = find_mutable(name, nullptr)) o->current = std::move(current);
}

}  // namespace qor::lang

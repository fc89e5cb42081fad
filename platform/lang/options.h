// The host's system options: a fixed table of options with their kind,
// default, valid values, aliases and whether they may be changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::lang {

enum class OptionKind { boolean, int32, int64, text };

struct OptionSpec {
    const char *name;
    std::vector<const char *> aliases;
    OptionKind kind;
    const char *default_value;  // as it would be set from text
    int64_t minimum = 0;        // integers: the valid range
    int64_t maximum = 0;
    bool read_only = false;
    bool single_character = false;  // text options that hold one character
    const char *description = "";
    bool data_set_name = false;  // text options that hold LIB.MEMBER (or _NULL_)
};

class OptionTable {
  public:
    struct Option {
        const OptionSpec *spec;
        bool flag = false;
        int64_t number = 0;
        std::string text;
        std::function<std::string()> current;  // read-only texts that follow the session
    };

    OptionTable();

    // Finds an option by name or alias; `negated` is set for NO<boolean>.
    const Option *find(std::string_view name, bool *negated = nullptr) const;
    // Sets an option from text; on refusal returns the status and the reason in `error`.
    qor_status set(std::string_view name, std::string_view value, std::string &error);
    // OPTIONS NAME / NONAME for booleans.
    qor_status set_flag(std::string_view name, std::string &error);

    bool flag(std::string_view name) const;
    int64_t number(std::string_view name) const;
    std::string text(std::string_view name) const;
    // The value as the OPTIONS procedure lists it.
    std::string display(const Option &option) const;

    // A read-only text option whose value comes from the session (WORK, ENCODING).
    void follow(std::string_view name, std::function<std::string()> current);

    const std::vector<Option> &all() const { return options_; }

  private:
    Option *find_mutable(std::string_view name, bool *negated);
    qor_status assign(Option &option, std::string_view value, std::string &error);

    std::vector<Option> options_;
};

}  // namespace qor::lang

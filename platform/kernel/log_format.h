// The host's printf dialect, shared by the log, the message functions and
// every routine that formats text for a module.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::kernel {

enum class Severity { plain, error, warning, note };

// Where a formatter takes its arguments from.
class FormatArgs {
public:
    virtual ~FormatArgs() = default;
    // Length modifier of the next directive: 0 none, 1 "l", 2 "ll", 3 "z".
    virtual void set_length(int modifier) {}
    virtual long long next_integer() = 0;
    virtual unsigned long long next_unsigned() = 0;
    virtual double next_double() = 0;
    virtual const char *next_text() = 0;  // may be null
};

// Arguments of a C variadic call. The caller's format must match them.
class VaFormatArgs final : public FormatArgs {
public:
    explicit VaFormatArgs(va_list args) { va_copy(args_, args); }
    ~VaFormatArgs() override { va_end(args_); }
    VaFormatArgs(const VaFormatArgs &) = delete;
    VaFormatArgs &operator=(const VaFormatArgs &) = delete;

    // Length modifiers are honoured so that wider arguments are read whole.
    void set_length(int modifier) override { length_ = modifier; }
    long long next_integer() override;
    unsigned long long next_unsigned() override;
    double next_double() override { return va_arg(args_, double); }
    const char *next_text() override { return va_arg(args_, const char *); }

private:
    va_list args_;
    int length_ = 0;
};

// A counted list of texts and integers; reading past its end gives empty values.
class ItemFormatArgs final : public FormatArgs {
public:
    ItemFormatArgs(const qor_message_item *items, size_t count) : items_(items), count_(count) {}
    long long next_integer() override;
    unsigned long long next_unsigned() override { return static_cast<uint32_t>(next_integer()); }
    double next_double() override { return static_cast<double>(next_integer()); }
    const char *next_text() override;

private:
    const qor_message_item *take();
    const qor_message_item *items_;
    size_t count_;
    size_t at_ = 0;
};

// Splits a leading severity code ("%1z", "%1Z", "%2z", "%3z") and the
// blanks after it from a format.
Severity take_severity(std::string_view &format);

// Formats `format` (without its severity code) into `out`.
void format_into(std::string &out, std::string_view format, FormatArgs &args);

// Prefix the log writes before a line of each severity.
std::string_view severity_prefix(Severity severity);

}  // namespace qor::kernel

/*
 * Turns format strings of the host dialect into text, with arguments taken from a C variable
 * argument list or from an array of message items. Callers strip the severity code with
 * take_severity, then format_into copies plain text and parses one directive at a time. Width,
 * precision and value are pulled from the argument source in that order, and set_length has to
 * tell the source the integer size before each pull. Numbers go to snprintf through a rebuilt
 * specification, while text is padded and cut here.
 */
#include "kernel/log_format.h"

#include <cstdio>
#include <cstring>

namespace qor::kernel {

// length_ holds the codes parse_directive assigns: 0 for none or h, 1 for l, 2 for ll, 3 for z.
// The type read must match what the caller passed, or later arguments are misread as well.
long long VaFormatArgs::next_integer() {
    switch (length_) {
        case 1: return va_arg(args_, long);
        case 2: return va_arg(args_, long long);
        case 3: return static_cast<long long>(va_arg(args_, size_t));
        default: return va_arg(args_, int);
    }
}

unsigned long long VaFormatArgs::next_unsigned() {
    switch (length_) {
        case 1: return va_arg(args_, unsigned long);
        case 2: return va_arg(args_, unsigned long long);
        case 3: return va_arg(args_, size_t);
        default: return va_arg(args_, unsigned);
    }
}

// Running out of items gives null, which the readers turn into 0 or an empty text, so a format
// with more directives than items still ends normally.
const qor_message_item *ItemFormatArgs::take() { return at_ < count_ ? &items_[at_++] : nullptr; }

long long ItemFormatArgs::next_integer() {
    const qor_message_item *item = take();
    if (!item) return 0;
    // Text is read as decimal digits up to the first other character: "12abc" gives 12, and a text
    // without a number gives 0.
    if (item->is_text) return item->text ? std::strtoll(item->text, nullptr, 10) : 0;
    return item->integer;
}

const char *ItemFormatArgs::next_text() {
    const qor_message_item *item = take();
    if (!item) return "";
    if (item->is_text) return item->text ? item->text : "";
    // An integer where a text is wanted is shown as its digits.
    static thread_local char digits[16];
    // The longest value, -2147483648, needs 12 bytes with its zero. The buffer is shared within a
    // thread, so the text must be used before the next integer item is read as text.
    std::snprintf(digits, sizeof digits, "%d", item->integer);
    return digits;
}

// Returns the severity and moves the view past the code and the spaces after it: "%2z  Disk full"
// gives a warning and "Disk full". When no code matches, the view is unchanged, so a leading "%1d"
// remains a directive.
Severity take_severity(std::string_view &format) {
    if (format.size() < 3 || format[0] != '%') return Severity::plain;
    Severity s;
    if (format[1] == '1' && (format[2] == 'z' || format[2] == 'Z'))
        s = Severity::error;
    else if (format[1] == '2' && format[2] == 'z')
        s = Severity::warning;
    else if (format[1] == '3' && format[2] == 'z')
        s = Severity::note;
    else
        return Severity::plain;
    format.remove_prefix(3);
    while (!format.empty() && format.front() == ' ') format.remove_prefix(1);
    return s;
}

std::string_view severity_prefix(Severity severity) {
    switch (severity) {
        case Severity::error: return "ERROR: ";
        case Severity::warning: return "WARNING: ";
        case Severity::note: return "NOTE: ";
        case Severity::plain: break;
    }
    // Plain text gets an empty prefix, so callers can add or measure the prefix without a special
    // case.
    return "";
}

namespace {

// One parsed directive: "%[flags][width][.precision][length]conversion".
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool star_width = false;
    bool star_precision = false;
    int length = 0;
    char conversion = 0;
    size_t end = 0;  // index after the directive
};

// Reads the directive whose percent sign is at `at`. On false, d may be half filled and must not
// be used. For "%-8.3ld" it yields flag "-", width 8, precision 3, length 1 and conversion d.
bool parse_directive(std::string_view f, size_t at, Directive &d) {
    size_t i = at + 1;
    while (i < f.size() && std::strchr("-+ #0", f[i])) d.flags += f[i++];
    if (i < f.size() && f[i] == '*') {
        d.star_width = true;
        ++i;
    } else {
        // Starting from -1 keeps "no width" apart from a given one. A leading 0 never gets here,
        // as the flag loop has taken it: "%08d" has flag 0 and width 8.
        for (d.width = -1; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
            d.width = (d.width < 0 ? 0 : d.width) * 10 + (f[i] - '0');
        if (d.width > 4096) d.width = 4096;
    }
    if (i < f.size() && f[i] == '.') {
        ++i;
        // A point without digits means precision 0, which for text prints nothing.
        d.precision = 0;
        if (i < f.size() && f[i] == '*') {
            d.star_precision = true;
            ++i;
        } else {
            for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
                d.precision = d.precision * 10 + (f[i] - '0');
            if (d.precision > 4096) d.precision = 4096;
        }
    }
    if (i < f.size() && f[i] == 'l') {
        d.length = 1;
        ++i;
        if (i < f.size() && f[i] == 'l') {
            d.length = 2;
            ++i;
        }
    } else if (i < f.size() && (f[i] == 'z' || f[i] == 'h')) {
        // h counts as no length, because C passes a short as an int in a variable argument list.
        d.length = f[i] == 'z' ? 3 : 0;
        ++i;
    }
    // The format ended inside the directive, as with a lone percent sign at the end.
    if (i >= f.size()) return false;
    d.conversion = f[i];
    d.end = i + 1;
    return std::strchr("sdiuoxXcfgeEG%", d.conversion) != nullptr;
}

// Formats one numeric conversion with C's own rules.
template <typename T>
void append_c(std::string &out, const Directive &d, int width, int precision, T value) {
    // The parsed length is not reused: the value has already been widened to long long or unsigned
    // long long, so the specification must say ll whatever the format had. A negative width or
    // precision is left out.
    std::string spec = "%" + d.flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    if constexpr (std::is_same_v<T, long long>) spec += "ll";
    if constexpr (std::is_same_v<T, unsigned long long>) spec += "ll";
    spec += d.conversion;
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    // snprintf returns the length it wanted, which can exceed the buffer, so the append is limited
    // to the 511 characters really written.
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

void append_text(std::string &out, const Directive &d, int width, int precision,
                 const char *text) {
    if (!text) text = "(null)";
    // With a precision the scan stops at that many bytes, so the text needs no terminator within
    // them.
    size_t n = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
    // Width 8 with "abc" gives 5 spaces of padding; a text as long as the width or longer gets
    // none and is not cut.
    size_t pad = width > 0 && static_cast<size_t>(width) > n ? width - n : 0;
    bool left = d.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, ' ');
    out.append(text, n);
    if (left) out.append(pad, ' ');
}

}  // namespace

void format_into(std::string &out, std::string_view f, FormatArgs &args) {
    size_t i = 0;
    while (i < f.size()) {
        size_t pct = f.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(f.substr(i));
            return;
        }
        out.append(f.substr(i, pct - i));
        Directive d;
        if (!parse_directive(f, pct, d)) {
            // Not a directive of the dialect: written as it stands.
            out.push_back('%');
            // Scanning resumes right after the percent sign, so the rest of the failed directive
            // is copied as plain text and no argument is used up.
            i = pct + 1;
            continue;
        }
        i = d.end;
        // Star arguments are plain ints, so a length left over from the previous directive must be
        // cleared before they are read.
        args.set_length(0);
        if (d.conversion == '%') {
            out.push_back('%');
            continue;
        }
        int width = d.width;
        int precision = d.precision;
        if (d.star_width) {
            long long w = args.next_integer();
            width = static_cast<int>(w < -4096 ? -4096 : w > 4096 ? 4096 : w);
        }
        if (d.star_precision) {
            long long p = args.next_integer();
            // A negative precision means none was given, as in C.
            precision = static_cast<int>(p < 0 ? -1 : p > 1 << 20 ? 1 << 20 : p);
        }
        // Only now does the directive's own length apply, to the value itself: "%*ld" reads an int
        // and then a long.
        args.set_length(d.length);
        switch (d.conversion) {
            case 's':
                // "%*s" with 3 and "abcdef" gives "abc", and a shorter text is not padded. Any
                // precision, as in "%*.2s", brings back ordinary padding and cutting.
                if (d.star_width && !d.star_precision && precision < 0) {
                    // The dialect's counted text: exactly `width` bytes, none if negative.
                    const char *text = args.next_text();
                    if (text && width > 0) out.append(text, strnlen(text, width));
                } else {
                    append_text(out, d, width, precision, args.next_text());
                }
                break;
            case 'c': {
                char c = static_cast<char>(args.next_integer());
                // A character of value 0 makes an empty text, so no zero byte enters the output,
                // only padding if there is a width.
                char text[2] = {c, 0};
                append_text(out, d, width, -1, text);
                break;
            }
            case 'd':
            case 'i': append_c<long long>(out, d, width, precision, args.next_integer()); break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                append_c<unsigned long long>(out, d, width, precision, args.next_unsigned());
                break;
            default: append_c<double>(out, d, width, precision, args.next_double()); break;
        }
    }
}

}  // namespace qor::kernel

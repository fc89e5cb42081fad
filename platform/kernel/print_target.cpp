/*
 * Collects text, numbers and formatted output in one of two strings, chosen by the mode at each
 * call. In normal mode the pieces form a line that end_line sends to the log; in capture mode they
 * stay in a buffer until it is reset. A table of plain functions exposes this to modules and picks
 * the target from the session passed in.
 */
#include "kernel/print_target.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kernel/host.h"
#include "kernel/log_format.h"

namespace qor::kernel {

int32_t PrintTarget::set_mode(int32_t mode) {
    int32_t previous = mode_;
    // Neither string is cleared, so a half-built line survives a switch to capture and back.
    mode_ = mode;
    return previous;
}

void PrintTarget::text(const char *text, size_t length) {
    if (text) sink().append(text, length);
}

namespace {

// Without the function library (a kernel host alone): the shortest digits
// that read back as the value, and "." for a missing value.
size_t shortest_digits(double value, int width, char *out) {
    if (std::isnan(value)) {
        out[0] = '.';
        return 1;
    }
    auto result = std::to_chars(out, out + width, value);
    // When the digits don't fit, the whole width is filled with stars: 0.125 in width 3 gives
    // "***".
    if (result.ec != std::errc()) {
        std::fill(out, out + width, '*');
        return static_cast<size_t>(width);
    }
    return static_cast<size_t>(result.ptr - out);
}

}  // namespace

void PrintTarget::number(double value, int32_t width) {
    // The host's rendering in up to |width| characters, without its padding.
    int w = width < 0 ? -width : width;
    if (w < 1 || w > kPrintNumberMaxWidth) w = kPrintNumberMaxWidth;
    // Looked up on each call, so a renderer supplied later takes effect at once.
    NumberRenderer render = Host::exists() ? Host::current().settings().render_number : nullptr;
    char text[kPrintNumberMaxWidth + 1];
    sink().append(text, (render ? render : shortest_digits)(value, w, text));
}

void PrintTarget::end_line() {
    if (mode_ == QOR_PRINT_MODE_CAPTURE) {
        capture_ += '\n';
        return;
    }
    log_.plain(line_);
    line_.clear();
}

void PrintTarget::vformat(const char *format, size_t length, va_list args) {
    if (!format) return;
    // The source works on its own copy of the argument list, so the caller still has to end the
    // original.
    VaFormatArgs source(args);
    format_into(sink(), std::string_view(format, length), source);
}

const qor_print_buffer *PrintTarget::buffer() {
    view_.data = capture_.data();
    // The length leaves out the control byte, although data starts at it. The pointer holds until
    // the captured text next changes, and each call reuses the same view.
    view_.length = capture_.size() - 1;
    return &view_;
}

namespace {

PrintTarget &target(qor_session *session) {
    // A null session means the current host's own session.
    return session ? session->print : Host::current().session().print;
}

int32_t print_mode(qor_session *s, int32_t mode) { return target(s).set_mode(mode); }

void print_text(qor_session *s, const char *text, size_t length, size_t, int32_t) {
    target(s).text(text, length);
}

void print_number(qor_session *s, double value, int32_t width, int32_t, int32_t) {
    target(s).number(value, width);
}

void print_end_line(qor_session *s) { target(s).end_line(); }

const qor_print_buffer *print_buffer(qor_session *s) { return target(s).buffer(); }

void print_reset(qor_session *s) { target(s).reset(); }

void print_vformat(qor_session *s, const char *format, size_t length, va_list args) {
    target(s).vformat(format, length, args);
}

const qor_print_routines kPrint = {print_mode,  print_text,  print_number, print_end_line,
                                   print_buffer, print_reset, print_vformat};

}  // namespace

const qor_print_routines *print_routines() { return &kPrint; }

}  // namespace qor::kernel

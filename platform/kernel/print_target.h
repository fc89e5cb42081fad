// The print target of a host session: builds log lines piece by piece, or
// captures formatted text into a buffer.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/log.h"
#include "qorhost/print.h"

namespace qor::kernel {

// How the print family writes a number: the host's standard rendering in up
// to `width` characters (1 to kPrintNumberMaxWidth), without padding, into
// `out` (at least kPrintNumberMaxWidth + 1 bytes); returns its length. The
// function library supplies it when the whole host is put together.
using NumberRenderer = size_t (*)(double value, int width, char *out);
inline constexpr int kPrintNumberMaxWidth = 32;

class PrintTarget {
public:
    explicit PrintTarget(Log &log) : log_(log) { capture_.push_back('\0'); }

    int32_t set_mode(int32_t mode);
    int32_t mode() const { return mode_; }

    void text(const char *text, size_t length);
    void number(double value, int32_t width);
    void end_line();
    void vformat(const char *format, size_t length, va_list args);

    const qor_print_buffer *buffer();
    void reset() { capture_.resize(1); }

private:
    std::string &sink() { return mode_ == QOR_PRINT_MODE_CAPTURE ? capture_ : line_; }

    Log &log_;
    int32_t mode_ = QOR_PRINT_MODE_NORMAL;
    std::string line_;
    std::string capture_;  // capture_[0] is the control byte
    qor_print_buffer view_{};
};

const qor_print_routines *print_routines();

}  // namespace qor::kernel

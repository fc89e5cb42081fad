#include "kernel/log.h"

#include <cerrno>

namespace qor::kernel {

void Log::write(Severity severity, std::string_view text) {
    if (severity == Severity::error) ++errors_;
    if (severity == Severity::warning) ++warnings_;
    std::string_view prefix = severity_prefix(severity);
    // A multi-line text keeps the prefix on its first line only; the
    // following lines are indented under it, as hosts usually show them.
    bool first = true;
    while (true) {
        size_t nl = text.find('\n');
        std::string_view piece = text.substr(0, nl);
        line_.clear();
        if (first) {
            line_.append(prefix);
        } else if (!prefix.empty()) {
            line_.append(prefix.size(), ' ');
        }
        line_.append(piece);
        emit();
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
        first = false;
    }
}

void Log::formatted(std::string_view format, FormatArgs &args) {
    Severity severity = take_severity(format);
    std::string text;
    format_into(text, format, args);
    write(severity, text);
}

void Log::emit() {
    if (!handlers_.empty()) {
        handlers_.back()(line_);
        return;
    }
    if (diversion_ && diversion_(line_)) return;
    if (!stream_) return;
    // One write of the whole line, flushed at once: the line is on its way
    // to the file before the next one starts.
    line_.push_back('\n');
    errno = 0;
    bool written = std::fwrite(line_.data(), 1, line_.size(), stream_) == line_.size() &&
                   std::fflush(stream_) == 0;
    line_.pop_back();
    if (written || write_error_) return;
    write_error_ = errno ? errno : EIO;
    if (on_failure_) on_failure_(write_error_);
}

}  // namespace qor::kernel

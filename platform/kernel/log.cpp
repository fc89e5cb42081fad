#include "kernel/log.h"

#include <cerrno>

namespace qor::kernel {

namespace {

// A batching log writes at the latest when this much is waiting.
constexpr size_t kBlockSize = 16384;

}  // namespace

void Log::write(Severity severity, std::string_view text) {
    if (severity == Severity::note && note_filter_ && !note_filter_()) return;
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
    pending_.append(line_);
    pending_.push_back('\n');
    if (!batching_ || pending_.size() >= kBlockSize) flush();
}

void Log::flush() {
    if (pending_.empty() || !stream_) return;
    // One write of the waiting lines, flushed at once: they are on their
    // way to the file before anything else happens.
    errno = 0;
    bool written = std::fwrite(pending_.data(), 1, pending_.size(), stream_) == pending_.size() &&
                   std::fflush(stream_) == 0;
    pending_.clear();
    if (written || write_error_) return;
    write_error_ = errno ? errno : EIO;
    if (on_failure_) on_failure_(write_error_);
}

}  // namespace qor::kernel

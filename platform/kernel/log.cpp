#include "kernel/log.h"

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
        emit(line_);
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

void Log::emit(std::string_view line) {
    if (!handlers_.empty()) {
        handlers_.back()(line);
        return;
    }
    if (!stream_) return;
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fputc('\n', stream_);
}

}  // namespace qor::kernel

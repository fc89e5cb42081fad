// The host log: one line at a time, with severity prefixes, to a stream.
// Each line is handed to the system as it is finished, so a crash or a kill
// loses none written so far; a line the stream refuses is remembered.
// A batching log keeps its lines until flush() (or until a block's worth
// is waiting) and hands them to the system in one write. The host batches
// only while it runs statements itself (Batch below), and flushes before
// control goes to a procedure's code: nothing written before code that may
// block or crash is held back.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/log_format.h"

namespace qor::kernel {

class Log {
public:
    // Receives every finished line (prefix included); used to divert the log.
    using Handler = std::function<void(std::string_view line)>;

    // Told once, with the system's error number, when the stream first
    // refuses a line.
    using FailureHandler = std::function<void(int error_number)>;

    explicit Log(std::FILE *stream = stderr) : stream_(stream) {}

    void set_stream(std::FILE *stream) {
        flush();
        stream_ = stream;
    }
    // Asked before a NOTE line is written; false drops the line.
    using NoteFilter = std::function<bool()>;
    void set_note_filter(NoteFilter filter) { note_filter_ = std::move(filter); }

    // Hands the waiting lines to the system.
    void flush();

    // Lines wait while the innermost Batch batches (flushed as it ends);
    // otherwise each goes at once.
    class Batch {
    public:
        Batch(Log &log, bool batching) : log_(log), saved_(log.batching_) {
            if (!batching) log_.flush();
            log_.batching_ = batching;
        }
        ~Batch() {
            log_.flush();
            log_.batching_ = saved_;
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        Log &log_;
        bool saved_;
    };
    void on_write_failure(FailureHandler handler) { on_failure_ = std::move(handler); }

    // Writes one line, or several when the text holds line breaks.
    void write(Severity severity, std::string_view text);
    void error(std::string_view text) { write(Severity::error, text); }
    void warning(std::string_view text) { write(Severity::warning, text); }
    void note(std::string_view text) { write(Severity::note, text); }
    void plain(std::string_view text) { write(Severity::plain, text); }

    // A format of the host dialect, severity code included.
    void formatted(std::string_view format, FormatArgs &args);

    // Handlers are a stack: the innermost one receives the lines.
    void push_handler(Handler handler) { handlers_.push_back(std::move(handler)); }
    void pop_handler() { handlers_.pop_back(); }

    // Asked for every line no handler took; true when it took the line.
    using Diversion = std::function<bool(std::string_view line)>;
    void set_diversion(Diversion diversion) { diversion_ = std::move(diversion); }

    size_t error_count() const { return errors_; }
    size_t warning_count() const { return warnings_; }
    // The error number of the first line the stream refused; 0 when none was.
    int write_error() const { return write_error_; }

private:
    void emit();  // line_

    std::FILE *stream_;
    std::vector<Handler> handlers_;
    FailureHandler on_failure_;
    Diversion diversion_;
    NoteFilter note_filter_;
    int write_error_ = 0;
    std::string line_;     // reused for every line
    std::string pending_;  // finished lines not yet handed to the system
    bool batching_ = false;
    size_t errors_ = 0;
    size_t warnings_ = 0;
};

}  // namespace qor::kernel

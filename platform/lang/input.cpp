/*
 * Serves characters from the top of a stack of frames and switches frames as each one runs out.
 * Control passes through fill(): it runs a macro for its next piece of text, moves on to the next
 * file of an inclusion, or pops a finished frame. get() calls fill() itself, while skip() relies
 * on the caller having done so. Both go through start_line(), so a source line is numbered and
 * echoed once, when its first character is taken.
 */
#include "lang/input.h"

#include <algorithm>

#include "lang/macro_processor.h"

namespace qor::lang {

struct Input::Frame {
    enum Kind { source_frame, text_frame, macro_frame } kind;
    std::string text;
    size_t pos = 0;
    size_t echo_from = 0;  // start of the first line not yet echoed (source frames)
    int line = 0;
    std::string name;
    // Set only in macro frames; scope() relies on that.
    std::unique_ptr<MacroRun> run;
    // A source frame of an %INCLUDE: its files, read one after the other.
    std::vector<Inclusion::File> files;
    size_t next_file = 0;
    bool echo = false;  // its lines are written to the log whatever SOURCE says
};

Input::Input(MacroProcessor &macros, Scope *base_scope)
    : macros_(macros), base_scope_(base_scope) {}

Input::~Input() = default;

void Input::push_source(std::string name, std::string text) {
    auto f = std::make_unique<Frame>();
    f->kind = Frame::source_frame;
    f->text = std::move(text);
    f->name = std::move(name);
    frames_.push_back(std::move(f));
}

void Input::push_sources(Inclusion include) {
    // An empty inclusion pushes no frame, because files[0] is read below.
    if (include.files.empty()) return;
    auto f = std::make_unique<Frame>();
    f->kind = Frame::source_frame;
    f->name = std::move(include.files[0].name);
    f->text = std::move(include.files[0].text);
    f->files = std::move(include.files);
    // File 0 has already been moved into the frame, so fill() goes on with file 1.
    f->next_file = 1;
    f->echo = include.echo;
    frames_.push_back(std::move(f));
}

void Input::push_text(std::string text) {
    auto f = std::make_unique<Frame>();
    f->kind = Frame::text_frame;
    f->text = std::move(text);
    frames_.push_back(std::move(f));
}

void Input::push_macro(std::unique_ptr<MacroRun> run) {
    auto f = std::make_unique<Frame>();
    f->kind = Frame::macro_frame;
    // The name is read before the run is moved away on the next line.
    f->name = run->name();
    f->run = std::move(run);
    frames_.push_back(std::move(f));
}

// Numbers and echoes the line at f.pos. With "a;\r\nb;" and pos 0 it echoes "a;" and sets
// echo_from to 4, where the next line begins.
void Input::start_line(Frame &f) {
    size_t end = f.text.find('\n', f.pos);
    size_t stop = end == std::string::npos ? f.text.size() : end;
    f.line = macros_.next_line_number();
    // Kept outside the frame so that line() still has an answer once the source frames are gone.
    last_line_ = f.line;
    std::string_view line(f.text.data() + f.pos, stop - f.pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    macros_.echo_source_line(f.line, line, f.echo);
    f.echo_from = end == std::string::npos ? f.text.size() : end + 1;
}

void Input::drop_running_macros() {
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i]->kind == Frame::macro_frame) {
            // Cuts at the lowest macro frame: of source, macro, source only the first remains.
            frames_.resize(i);
            return;
        }
    }
}

int Input::get() {
    if (int end = fill(); end != 0) return end;
    Frame &f = *frames_.back();
    if (f.kind == Frame::source_frame && f.pos >= f.echo_from) start_line(f);
    // The cast keeps byte 0xFF at 255, apart from the negative kEnd and kSourceEnd.
    return static_cast<unsigned char>(f.text[f.pos++]);
}

int Input::fill() {
    while (!frames_.empty()) {
        if (macros_.aborting()) {  // also when a macro statement run just now stopped them
            drop_running_macros();
            if (frames_.empty()) break;
        }
        Frame &f = *frames_.back();
        if (f.pos < f.text.size()) return 0;
        if (f.kind == Frame::macro_frame) {
            std::string text;
            Inclusion include;
            MacroRun::Produced produced = f.run->produce(text, include);
            if (produced == MacroRun::Produced::text) {
                // The piece replaces the used one. If it is empty, the next turn of the loop asks
                // the macro again.
                f.text = std::move(text);
                f.pos = 0;
                continue;
            }
            if (produced == MacroRun::Produced::include) {
                // On this error the inclusion is dropped and the macro carries on.
                if (source_depth() >= MacroProcessor::kMaxIncludes)
                    macros_.error(line(), "The %INCLUDE files are nested too deeply.");
                else
                    push_sources(std::move(include));
                continue;
            }
        }
        // Copied now because f is destroyed by pop_back() below.
        bool boundary = f.kind == Frame::source_frame;
        if (boundary && f.next_file < f.files.size()) {  // the next file of the same %INCLUDE
            Inclusion::File &next = f.files[f.next_file++];
            f.name = std::move(next.name);
            f.text = std::move(next.text);
            f.pos = f.echo_from = 0;
            return kSourceEnd;
        }
        frames_.pop_back();
        // Text and macro frames end silently, so reading runs on into the frame beneath; only
        // source frames report their end.
        if (boundary) return kSourceEnd;
    }
    return kEnd;
}

std::string_view Input::unread() const {
    if (frames_.empty()) return {};
    const Frame &f = *frames_.back();
    return std::string_view(f.text).substr(f.pos);
}

// Needs a frame on the stack and n no larger than unread().size().
void Input::skip(size_t n) {
    Frame &f = *frames_.back();
    size_t end = f.pos + n;
    if (f.kind != Frame::source_frame) {
        f.pos = end;
        return;
    }
    while (f.pos < end) {  // echoes each source line begun, as get() does
        if (f.pos >= f.echo_from) start_line(f);
        // Goes line by line: skip(4) on "ab\ncd\n" stops at 3, starts the second line, then stops
        // at 4.
        f.pos = std::min(end, f.echo_from);
    }
}

int Input::peek(size_t ahead) const {
    if (frames_.empty()) return -1;
    const Frame &f = *frames_.back();
    if (f.pos + ahead >= f.text.size()) return -1;
    return static_cast<unsigned char>(f.text[f.pos + ahead]);
}

int Input::line() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if ((*it)->kind == Frame::source_frame && (*it)->line > 0) return (*it)->line;
    return last_line_;
}

Scope *Input::scope() const {
    // Source frames above a macro are passed over, so a file it includes resolves names in that
    // macro's scope.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if ((*it)->kind == Frame::macro_frame) return &(*it)->run->scope();
    return base_scope_;
}

std::string Input::macro_name() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if ((*it)->kind == Frame::macro_frame) return (*it)->name;
    return {};
}

size_t Input::source_depth() const {
    size_t n = 0;
    for (const auto &f : frames_)
        if (f->kind == Frame::source_frame) ++n;
    return n;
}

}  // namespace qor::lang

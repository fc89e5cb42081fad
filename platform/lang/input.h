// The runner's input: a stack of frames that characters are read from.
// Source frames hold program text (a file, an %INCLUDE file or submitted
// lines) and number their lines; macro frames hand out the text of a
// running macro piece by piece, running its macro statements in between.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

class MacroProcessor;
class MacroRun;
struct Inclusion;
struct Scope;

class Input {
  public:
    static constexpr int kEnd = -1;        // nothing more to read
    static constexpr int kSourceEnd = -2;  // a source frame has just ended

    Input(MacroProcessor &macros, Scope *base_scope);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    void push_source(std::string name, std::string text);
    // The files of an %INCLUDE, each one a source of its own.
    void push_sources(Inclusion include);
    void push_text(std::string text);  // text that is read once, without line numbers
    void push_macro(std::unique_ptr<MacroRun> run);

    // The next character, or kEnd / kSourceEnd. Source lines are echoed as
    // they are first read.
    int get();
    // A character of the top frame without reading it; -1 when the frame has no more.
    int peek(size_t ahead = 0) const;

    // Reading many characters at once: fill() makes the top frame hold
    // unread text (0), or gives kEnd / kSourceEnd as get() would; unread()
    // is that text, and skip(n) reads its first n characters.
    int fill();
    std::string_view unread() const;
    void skip(size_t n);

    // The line number of the innermost source frame (session-wide numbering).
    int line() const;
    // The scope that names are resolved in: the innermost running macro's, or the base scope.
    Scope *scope() const;
    // The name of the innermost running macro, or empty.
    std::string macro_name() const;
    size_t source_depth() const;
    bool empty() const { return frames_.empty(); }

  private:
    struct Frame;
    void start_line(Frame &frame);
    // While the running macros are stopped: drops their frames and every
    // frame above them (the files they included).
    void drop_running_macros();

    MacroProcessor &macros_;
    Scope *base_scope_;
    std::vector<std::unique_ptr<Frame>> frames_;
    int last_line_ = 0;
};

}  // namespace qor::lang

/*
 * Supplies the functions that a step's expressions call by name. find tries the step's own names
 * first and makes a new object for each lookup, held in made_, so each lookup of LAG gets a queue
 * of its own; other names go to the engine's resolver. LAG and DIF move their queues on each call,
 * and PUT and INPUT remember the last format they looked up. The element functions read the
 * routine's frame and leave an out-of-range message in the resolver's error_, which take_error
 * hands over and clears.
 */
#include "datastep/step_functions.h"

#include <cmath>
#include <cstring>

#include "data/engine.h"
#include "datastep/step_text.h"
#include "expr/missing.h"
#include "funcs/format_apply.h"
#include "funcs/format_lookup.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "qorhost/status.h"

namespace qor::datastep {

namespace {

// LAGn(x) of a character x: the text it had n calls ago (blank before).
class TextLag final : public expr::Callable {
public:
    explicit TextLag(size_t depth) : queue_(depth) {}
    bool returns_text() const override { return true; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    // The slot at next_ holds the text of n calls ago, so it is swapped out before the new text
    // goes in. With a depth of 2, the calls A, B, C answer empty, empty, A. The result points into
    // scratch, not into the queue.
    expr::Value call(const expr::Value *a, size_t, std::string &scratch) const override {
        scratch.swap(queue_[next_]);
        queue_[next_].assign(a[0].text);
        next_ = (next_ + 1) % queue_.size();
        return expr::Value::of_text(scratch);
    }

private:
    mutable std::vector<std::string> queue_;
    mutable size_t next_ = 0;
};

// LAGn(x): the value x had n calls ago; DIFn(x): x minus that value.
class Lag final : public expr::Callable {
public:
    // The queue starts full of missing values, so the first n calls answer missing.
    Lag(size_t depth, bool difference) : queue_(depth, expr::ordinary_missing()), difference_(difference) {}
    // A LAG of a character argument is handed to a TextLag of the same depth, made once and owned
    // by this object. DIF stays numeric whatever its argument is.
    const expr::Callable *for_arguments(const bool *is_text, size_t count) const override {
        if (difference_ || count != 1 || !is_text[0]) return this;
        if (!text_) text_ = std::make_unique<TextLag>(queue_.size());
        return text_.get();
    }
    bool returns_text() const override { return false; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    expr::Value call(const expr::Value *a, size_t, std::string &) const override {
        double now = a[0].is_text ? expr::ordinary_missing() : a[0].number;
        double old = queue_[next_];
        // The new value enters the queue before any test for missing, so the queue moves by one on
        // each call. DIF1 over 5, 8, 6 answers missing, 3, -2.
        queue_[next_] = now;
        next_ = (next_ + 1) % queue_.size();
        if (!difference_) return expr::Value::of_number(old);
        if (expr::is_missing(old) || expr::is_missing(now)) return expr::Value::of_number(expr::ordinary_missing());
        return expr::Value::of_number(now - old);
    }

private:
    mutable std::vector<double> queue_;
    mutable size_t next_ = 0;
    bool difference_;
    mutable std::unique_ptr<TextLag> text_;
};

// Looks a macro variable up when the call runs, not when the step compiles, in the scope active at
// that moment. A name that is not found gives an empty text.
class Symget final : public expr::Callable {
public:
    bool returns_text() const override { return true; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    expr::Value call(const expr::Value *a, size_t, std::string &scratch) const override {
        lang::Language &language = lang::Language::current();
        // Blanks on both sides of the name are ignored, so a name held in a padded character
        // variable still matches. A numeric argument counts as an empty name.
        std::string_view name = expr::trim_trailing_blanks(a[0].is_text ? a[0].text : std::string_view());
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        const std::string *value = language.macros().variables().lookup(language.active_scope(), name);
        scratch.assign(value ? *value : std::string());
        return expr::Value::of_text(scratch);
    }
};

// PUT(value, format): the value as the format writes it.
class PutFormat final : public expr::Callable {
public:
    bool returns_text() const override { return true; }
    size_t min_arguments() const override { return 2; }
    size_t max_arguments() const override { return 2; }
    // Answers an empty text when the format is not a text, is not known or cannot be applied, so a
    // bad format does not stop the expression.
    expr::Value call(const expr::Value *a, size_t, std::string &scratch) const override {
        if (!a[1].is_text || !find(a[1].text)) {
            scratch.clear();
            return expr::Value::of_text(scratch);
        }
        char buffer[512];
        size_t length = 0;
        qor_status s = funcs::apply_format(*found_.format, a[0].is_text ? nullptr : &a[0].number, a[0].text,
                                           found_.width, found_.decimals, buffer, sizeof buffer, length);
        // The length is capped at the 512 bytes of the buffer, and a failed format takes none of
        // them.
        scratch.assign(buffer, s == QOR_OK ? (length < sizeof buffer ? length : sizeof buffer) : 0);
        return expr::Value::of_text(scratch);
    }

private:
    // Remembers the last format text, so a call that names the same format row after row looks it
    // up once. The test of found_.format covers the first call, when nothing has been looked up
    // yet.
    bool find(std::string_view spec) const {
        spec = expr::trim_trailing_blanks(spec);
        if (spec == spec_ && found_.format) return true;
        spec_.assign(spec);
        return funcs::lookup_format(spec, QOR_ROUTINE_FORMAT, found_) == QOR_OK && found_.format;
    }
    mutable std::string spec_;
    mutable funcs::FoundFormat found_;
};

// INPUT(text, informat): the value the informat reads from the text.
class InputFormat final : public expr::Callable {
public:
    // One class serves both INPUT, which gives a number, and _INPUTC, which gives a text. The type
    // is fixed here because returns_text must answer before any call is made.
    explicit InputFormat(bool text) : text_(text) {}
    bool returns_text() const override { return text_; }
    size_t min_arguments() const override { return 2; }
    size_t max_arguments() const override { return 2; }
    expr::Value call(const expr::Value *a, size_t, std::string &scratch) const override {
        std::string_view value = a[0].is_text ? a[0].text : std::string_view();
        // When this is false, the tests below stop before they use found_.informat, which may then
        // be null.
        bool ok = a[1].is_text && find(a[1].text);
        if (text_) {
            char buffer[512];
            size_t length = 0;
            if (!ok || funcs::apply_informat_text(*found_.informat, value, found_.width, buffer, sizeof buffer,
                                                  length) != QOR_OK)
                length = 0;
            scratch.assign(buffer, length < sizeof buffer ? length : sizeof buffer);
            return expr::Value::of_text(scratch);
        }
        double out = expr::ordinary_missing();
        if (!ok || funcs::apply_informat_number(*found_.informat, value, found_.width, found_.decimals, out) != QOR_OK)
            out = expr::ordinary_missing();
        return expr::Value::of_number(out);
    }

private:
    bool find(std::string_view spec) const {
        spec = expr::trim_trailing_blanks(spec);
        if (spec == spec_ && found_.informat) return true;
        spec_.assign(spec);
        return funcs::lookup_format(spec, QOR_ROUTINE_INFORMAT, found_) == QOR_OK && found_.informat;
    }
    bool text_;
    mutable std::string spec_;
    mutable funcs::FoundFormat found_;
};

// a{i}: element i (from 1) of an array, read from the routine's frame.
class Element final : public expr::Callable {
public:
    // The array is held by reference because its elements are filled in as the ARRAY statement
    // compiles, which can come after this object is made. error refers to the resolver's error_.
    Element(compiler::Routine &routine, const ArrayDef &array, const char *&error)
        : routine_(routine), array_(array), error_(error) {}
    bool returns_text() const override { return array_.is_text; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    expr::Value call(const expr::Value *a, size_t, std::string &scratch) const override {
        double i = a[0].is_text ? expr::ordinary_missing() : a[0].number;
        size_t n = array_.elements.size();
        // Only whole numbers from 1 to n pass: with three elements, 0, 4, 2.5 and missing are
        // refused. The call then leaves its message and answers missing or an empty text, so
        // evaluation goes on.
        if (expr::is_missing(i) || i < 1 || i > static_cast<double>(n) || i != std::floor(i)) {
            error_ = "Array subscript out of range";
            if (array_.is_text) {
                scratch.clear();
                return expr::Value::of_text(scratch);
            }
            return expr::Value::of_number(expr::ordinary_missing());
        }
        const expr::Column &c = array_.elements[static_cast<size_t>(i) - 1];
        const unsigned char *at = routine_.frame() + c.offset;
        // A text element is a view of the frame at its full length, trailing blanks included, and
        // so changes when the frame does.
        if (c.is_text)
            return expr::Value::of_text(std::string_view(reinterpret_cast<const char *>(at), static_cast<size_t>(c.length)));
        double d;
        std::memcpy(&d, at, 8);
        return expr::Value::of_number(d);
    }

private:
    compiler::Routine &routine_;
    const ArrayDef &array_;
    const char *&error_;
};

// Reads the number after LAG or DIF, where 0 means that the name is not such a function. LAG gives
// 1 and LAG12 gives 12; LAG0, LAG101 and LAGGED give 0. Stopping above 100 also keeps n from
// overflowing.
size_t depth_of(std::string_view name, std::string_view prefix) {
    if (name.size() == prefix.size()) return 1;
    std::string_view digits = name.substr(prefix.size());
    size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<size_t>(c - '0');
        if (n > 100) return 0;
    }
    return n;
}

}  // namespace

const expr::Callable *StepFunctions::find(std::string_view name) const {
    std::string upper_name = upper(name);
    std::unique_ptr<expr::Callable> made;
    // The prefix is tested before depth_of, which cuts that many characters from the name without
    // looking at them.
    if (upper_name.rfind("LAG", 0) == 0 && depth_of(upper_name, "LAG")) {
        made = std::make_unique<Lag>(depth_of(upper_name, "LAG"), false);
    } else if (upper_name.rfind("DIF", 0) == 0 && depth_of(upper_name, "DIF")) {
        made = std::make_unique<Lag>(depth_of(upper_name, "DIF"), true);
    } else if (upper_name == "SYMGET") {
        made = std::make_unique<Symget>();
    } else if (upper_name == "PUT") {
        made = std::make_unique<PutFormat>();
    } else if (upper_name == "INPUT") {
        made = std::make_unique<InputFormat>(false);
    } else if (upper_name == "_INPUTC") {
        made = std::make_unique<InputFormat>(true);
    } else if (arrays_) {
        for (const ArrayDef &a : *arrays_)
            if (element_function_name(a.name) == upper_name) made = std::make_unique<Element>(routine_, a, error_);
    }
    if (made) {
        // The vector owns the objects through pointers, so an address already given out stays good
        // when the vector grows.
        made_.push_back(std::move(made));
        return made_.back().get();
    }
    // The host gets the name as written, not the upper case copy.
    const expr::FunctionResolver *host = data::engine().functions;
    return host ? host->find(name) : nullptr;
}

}  // namespace qor::datastep

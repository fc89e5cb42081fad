/*
 * Reads one JSON object from text by recursive descent and writes strings back as JSON.
 * `parse_json_object` runs a fresh `Reader` whose methods share one position, `at_`, and one
 * message, `error_`; a method moves the position past what it accepts, and a false result travels
 * up to `object`, which hands the message out. Nested objects and arrays are checked for form and
 * then dropped, so only the outermost members reach the `JsonObject`. `append_json_string` is
 * independent of the reader.
 */
#include "metadata/json_text.h"

#include <cstdint>

namespace qor::metadata {

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool object(JsonObject &out, std::string &error);

  private:
    bool fail(std::string_view what) {
        // The first message stays if `fail` is called again. The message counts bytes from 1,
        // while `at_` counts from 0.
        if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(at_ + 1);
        return false;
    }
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Blanks are skipped even when `c` is not found, which does no harm between tokens but rules
    // this out for the contents of a string.
    bool take(char c) {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("unexpected text");
        at_ += word.size();
        return true;
    }
    bool hex4(uint32_t &out);
    bool string(std::string &out);
    bool number();
    // Any value; `kind` names it, `text` receives a string's contents.
    bool value(int depth, std::string &kind, std::string *text);
    bool members(int depth, JsonObject *out);
    bool elements(int depth);

    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
};

void append_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+1F600 gives F0 9F 98 80: its bits are dealt out as 3, 6, 6 and 6, the first group
        // behind the length mark and the others behind 10.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool Reader::hex4(uint32_t &out) {
    out = 0;
    // `at_` never passes the end of the text, so the subtraction cannot wrap.
    if (text_.size() - at_ < 4) return fail("a short \\u escape");
    for (int i = 0; i < 4; ++i) {
        char c = text_[at_++];
        out <<= 4;
        if (c >= '0' && c <= '9')
            out |= static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            out |= static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            out |= static_cast<uint32_t>(c - 'A' + 10);
        else
            return fail("a bad \\u escape");
    }
    return true;
}

bool Reader::string(std::string &out) {
    out.clear();
    if (!take('"')) return fail("expected a string");
    while (at_ < text_.size()) {
        char c = text_[at_++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at_ >= text_.size()) break;
        char e = text_[at_++];
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t c1;
                if (!hex4(c1)) return false;
                if (c1 >= 0xD800 && c1 < 0xDC00) {
                    uint32_t c2;
                    if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate");
                    at_ += 2;
                    if (!hex4(c2)) return false;
                    if (c2 < 0xDC00 || c2 >= 0xE000) return fail("a lone surrogate");
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                } else if (c1 >= 0xDC00 && c1 < 0xE000) {
                    return fail("a lone surrogate");
                }
                append_utf8(out, c1);
                break;
            }
            default:
                return fail("a bad escape");
        }
    }
    return fail("an unterminated string");
}

bool Reader::number() {
    size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    auto digits = [&] {
        size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > from;
    };
    // Any character that starts no other value ends up here from `value`, so stray text is
    // reported as a bad number.
    if (!digits()) return fail("a bad number");
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        if (!digits()) return fail("a bad number");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (!digits()) return fail("a bad number");
    }
    return at_ > start;
}

bool Reader::value(int depth, std::string &kind, std::string *text) {
    // The members of the outermost object have depth 1 and each container adds 1, so a value
    // inside 16 containers passes and one inside 17 fails. The limit bounds the recursion, and
    // with it the use of the stack.
    if (depth > kMaxDepth) return fail("values nested too deeply");
    blanks();
    if (at_ >= text_.size()) return fail("a value missing");
    std::string scratch;
    switch (text_[at_]) {
        case '"':
            kind = "string";
            // `string` takes the opening quote itself, unlike `members` and `elements`, which
            // start after their bracket.
            return string(text ? *text : scratch);
        case '{':
            kind = "object";
            ++at_;
            return members(depth + 1, nullptr);
        case '[':
            kind = "array";
            ++at_;
            return elements(depth + 1);
        case 't':
            kind = "boolean";
            return literal("true");
        case 'f':
            kind = "boolean";
            return literal("false");
        case 'n':
            kind = "null";
            return literal("null");
        default:
            kind = "number";
            return number();
    }
}

// After "{": members up to and including "}".
bool Reader::members(int depth, JsonObject *out) {
    // The empty object is settled before the loop. After a comma another member is required, so
    // {"a":"b",} fails at the closing brace.
    if (take('}')) return true;
    do {
        std::string name, kind, text;
        blanks();
        if (!string(name)) return false;
        if (!take(':')) return fail("expected ':'");
        if (!value(depth, kind, &text)) return false;
        if (out) {
            // Both maps are searched because a name may come once with a string and once with
            // another value, as in {"a":"x","a":1}.
            if (out->strings.count(name) || out->others.count(name))
                return fail("the member \"" + name + "\" given twice");
            if (kind == "string")
                out->strings.emplace(std::move(name), std::move(text));
            else
                out->others.emplace(std::move(name), std::move(kind));
        }
    } while (take(','));
    if (!take('}')) return fail("expected ',' or '}'");
    return true;
}

bool Reader::elements(int depth) {
    if (take(']')) return true;
    do {
        std::string kind;
        if (!value(depth, kind, nullptr)) return false;
    } while (take(','));
    if (!take(']')) return fail("expected ',' or ']'");
    return true;
}

bool Reader::object(JsonObject &out, std::string &error) {
    bool ok = take('{') ? members(1, &out) : fail("expected a JSON object");
    if (ok) {
        blanks();
        // `members` stops after its closing brace, so anything but blanks behind it is caught
        // here. By then `out` is already filled, so a caller must go by the result and not by what
        // `out` holds.
        if (at_ != text_.size()) ok = fail("text after the object");
    }
    if (!ok) error = error_;
    return ok;
}

// The length of the UTF-8 sequence at `s`, or 0 when it is not valid.
size_t utf8_length(std::string_view s) {
    // `s` must not be empty. The top bits of the first byte give the length: 110 means 2, 1110
    // means 3 and 11110 means 4. A byte starting with 10 cannot lead, and a sequence cut off by
    // the end of the text also gives 0.
    auto c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) >> 6) != 2) return 0;
    if (n == 2 && c < 0xC2) return 0;  // overlong
    return n;
}

}  // namespace

bool parse_json_object(std::string_view text, JsonObject &out, std::string &error) {
    out = {};
    return Reader(text).object(out, error);
}

void append_json_string(std::string &out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        auto c = static_cast<unsigned char>(text[0]);
        size_t n = utf8_length(text);
        // Quote and backslash come first, since they are one-byte sequences that the next branch
        // would copy unescaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && n > 0) {
            out.append(text.data(), n);
            text.remove_prefix(n);
            continue;
        } else {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        text.remove_prefix(1);
    }
    out += '"';
}

}  // namespace qor::metadata

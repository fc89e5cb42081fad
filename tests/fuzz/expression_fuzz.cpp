// The expression parser of where clauses, and the binding and evaluation
// of what it accepts, against a row of two numbers and a text, with the
// host's functions.
#include <cstring>
#include <string_view>

#include "data/engine.h"
#include "expr/parser.h"
#include "expr/program.h"
#include "fuzz_host.h"

namespace {

// The layout of the 26-byte row built below: two 8-byte numbers at 0 and 8, then 10 bytes of text
// at 16. Both have to change together.
class Layout : public qor::expr::RowLayout {
  public:
    std::optional<qor::expr::Column> find(std::string_view name) const override {
        auto is = [&](const char *want) {
            if (name.size() != std::strlen(want)) return false;
            // Setting bit 0x20 turns an ASCII capital into its small letter, X (0x58) into x
            // (0x78), so the wanted names must be given in small letters.
            for (size_t i = 0; i < name.size(); ++i)
                if ((name[i] | 0x20) != want[i]) return false;
            return true;
        };
        if (is("x")) return qor::expr::Column{false, 0, 8};
        if (is("y")) return qor::expr::Column{false, 8, 8};
        if (is("s")) return qor::expr::Column{true, 16, 10};
        return std::nullopt;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Static, so the host is made at the first input and kept for the rest.
    static qor::fuzz::FuzzHost &host = qor::fuzz::FuzzHost::get(false);
    (void)host;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    qor::expr::Expression expression;
    if (qor::expr::parse_expression(text, expression).status != 0) return 0;
    unsigned char row[26];
    double x = 3.5, y = -2;
    std::memcpy(row, &x, 8);
    std::memcpy(row + 8, &y, 8);
    std::memcpy(row + 16, "some text ", 10);
    qor::expr::Program program;
    Layout layout;
    // A name the layout does not know is an ordinary outcome; only a bound program may be
    // evaluated.
    if (program.bind(expression, layout, qor::data::engine().functions).status != 0) return 0;
    program.evaluate(row);
    program.test(row);
    return 0;
}

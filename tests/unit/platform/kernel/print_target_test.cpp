// Numbers on a print target of a kernel host alone, with no function
// library to render them: the shortest digits that read back.
#include "kernel/print_target.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

#include "kernel/host.h"
#include "qorhost/func.h"

namespace qor::kernel {
namespace {

std::string printed(Host &host, double value, int32_t width) {
    const qor_print_routines *print = host.kernel().print;
    qor_session *session = &host.session();
    int32_t previous = print->mode(session, QOR_PRINT_MODE_CAPTURE);
    print->reset(session);
    print->number(session, value, width, 0, 1);
    const qor_print_buffer *b = print->buffer(session);
    std::string text(b->data + 1, b->length);
    print->reset(session);
    print->mode(session, previous);
    return text;
}

TEST(PrintTargetAlone, NumbersAreTheShortestDigitsThatReadBack) {
    std::FILE *sink = std::tmpfile();
    {
        Host host(HostSettings{"UTF-8", sink, sink});
        const struct {
            double value;
            int32_t width;
            const char *text;
        } cases[] = {
            {0.1, -32, "0.1"},
            {-2.5, 12, "-2.5"},
            {1e40, -32, "1e+40"},
            {1.0 / 3, -32, "0.3333333333333333"},
            {1.0 / 3, 5, "*****"},  // no room: stars, never a cut value
            {12345, 0, "12345"},    // no width: up to 32 characters
            {std::bit_cast<double>(static_cast<uint64_t>(QOR_MISSING_BITS)), -32, "."},
        };
        for (const auto &c : cases)
            EXPECT_EQ(printed(host, c.value, c.width), c.text) << c.value << " in " << c.width;
    }
    std::fclose(sink);
}

}  // namespace
}  // namespace qor::kernel

// The whole host put together: every family on the kernel object, the
// host's procedures, numbers printed through the function library, and an
// end of session that still sees every service.
#include "cli/assembled_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

#include "lang/language.h"
#include "qorhost/func.h"
#include "qorhost/print.h"

namespace qor::cli {
namespace {

// Builds a complete host in each test and looks at it through the kernel object's routine tables,
// the language's procedure table and the session. The fixture supplies one temporary stream, which
// the settings pass twice, so host output stays out of the test's own. Each host is a local of the
// test body and so is destroyed before the fixture closes that stream. The last test relies on the
// same scoping to make a session end at a known point.
class AssembledHostTest : public ::testing::Test {
  protected:
    AssembledHostTest() : sink_(std::tmpfile()) {}
    ~AssembledHostTest() override { std::fclose(sink_); }
    kernel::HostSettings settings() { return kernel::HostSettings{"UTF-8", sink_, sink_}; }
    std::FILE *sink_;
};

TEST_F(AssembledHostTest, EveryFamilyIsOnTheKernelObject) {
    AssembledHost assembled(settings());
    const qor_kernel &k = assembled.host().kernel();
    const struct {
        const char *family;
        const void *routines;
    } families[] = {
        {"loader", k.loader},     {"log", k.log},       {"pools", k.pools},     {"step", k.step},
        {"messages", k.messages}, {"print", k.print},   {"system", k.system},   {"func", k.func},
        {"data", k.data},         {"zunc", k.zunc},     {"parse", k.parse},     {"macro", k.macro},
        {"option", k.option},     {"submit", k.submit}, {"library", k.library},
        {"metadata", k.metadata},
    };
    for (const auto &f : families) EXPECT_NE(f.routines, nullptr) << f.family;
}

TEST_F(AssembledHostTest, TheHostProceduresAreInTheTable) {
    AssembledHost assembled(settings());
    for (const char *name : {"PRINT", "CONTENTS", "OPTIONS", "print", "Options"})
        EXPECT_NE(assembled.language().procedures().find(name), nullptr) << name;
    // A null result here also shows that the lookup can fail, so the non-null checks above mean
    // something.
    EXPECT_EQ(assembled.language().procedures().find("LUA"), nullptr)
        << "the procedure module's steps are added by whoever loads it";
}

TEST_F(AssembledHostTest, NumbersArePrintedAsTheFunctionLibraryRendersThem) {
    AssembledHost assembled(settings());
    const qor_print_routines *print = assembled.host().kernel().print;
    qor_session *session = &assembled.host().session();
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1e40, "1E40"},
        {-2.5, "-2.5"},
        {std::bit_cast<double>(static_cast<uint64_t>(QOR_MISSING_BITS)), "."},
    };
    for (const auto &c : cases) {
        int32_t previous = print->mode(session, QOR_PRINT_MODE_CAPTURE);
        // The buffer is emptied before the number is printed, so the comparison sees this case
        // alone, and again before the previous mode comes back.
        print->reset(session);
        print->number(session, c.value, -32, 0, 1);
        const qor_print_buffer *b = print->buffer(session);
        // The text starts one byte into the buffer and length does not count that byte: for -2.5
        // the four characters are data[1] to data[4].
        EXPECT_EQ(std::string(b->data + 1, b->length), c.text) << c.value;
        print->reset(session);
        print->mode(session, previous);
    }
}

// Kept at namespace scope because the callback is a plain function and is registered with a null
// argument. The test clears it first.
bool language_seen_at_end = false;
void note_language(void *) {
    language_seen_at_end = lang::Language::current().procedures().find("PRINT") != nullptr;
}

TEST_F(AssembledHostTest, TheSessionEndsWhileTheLanguageStillRuns) {
    language_seen_at_end = false;
    {
        AssembledHost assembled(settings());
        // Only registers the callback. It runs when the inner scope destroys the host, so the flag
        // is read after that brace.
        ASSERT_EQ(assembled.host().kernel().step->at_session_end(note_language, nullptr), 0);
    }
    EXPECT_TRUE(language_seen_at_end);
}

}  // namespace
}  // namespace qor::cli

// The module-side wrappers of the parse, macro, option, submit and library
// families: each marks its family as used and hands its arguments on.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "host/kernel_access.h"
#include "host/library.h"
#include "host/macro.h"
#include "host/option.h"
#include "host/parse.h"
#include "host/submit.h"

namespace {

// Each fake overwrites it, so it has to be checked before the next wrapper is called.
std::string last_call;  // what the fake kernel was asked last

// Gives the handle back as the environment, so the test can see that the pointer came through
// unchanged.
qor_macro_env *fake_env(const void *handle) {
    last_call = "env";
    return static_cast<qor_macro_env *>(const_cast<void *>(handle));
}
// The odd result of -4 shows that the wrapper returns the routine's own answer and not a fixed
// status.
int32_t fake_set_text(qor_macro_env *, const char *name, size_t length, const char *text,
                      size_t text_length, int32_t scope, int32_t) {
    last_call = "set_text " + std::string(name, length) + "=" + std::string(text, text_length) +
                " " + std::to_string(scope);
    return -4;
}
// Fills in the kind, which proves that the caller's own record reached the routine.
qor_status fake_get_option(const char *name, size_t length, int32_t, int32_t, int32_t mode,
                           qor_option_record *out, const void *) {
    last_call = "get_option " + std::string(name, length) + " " + std::to_string(mode);
    out->kind = QOR_OPTION_BOOLEAN;
    return 0;
}
qor_status fake_run(qor_session *, int32_t reserved) {
    last_call = "run " + std::to_string(reserved);
    return 0;
}
// Reads exactly 8 bytes, so the blank that pads a short fileref is part of the recorded text.
qor_status fake_check(const char fileref[8], const void *) {
    last_call = "check " + std::string(fileref, 8);
    return QOR_FILEREF_NOT_ASSIGNED;
}
// The four numbers are written without separators: trace 3 and three zeros read as 3000.
qor_status fake_parse(qor_parse_descriptor *, qor_parse_block *, uint32_t trace, int32_t a,
                      int32_t b, int32_t c) {
    last_call = "parse " + std::to_string(trace) + std::to_string(a) + std::to_string(b) +
                std::to_string(c);
    return 0;
}

}  // namespace

// Each table is zeroed and gets just the one routine its wrapper needs, so a wrapper that picked
// another entry would find a null pointer.
TEST(LanguageWrappers, MarkTheirFamilyAndPassArgumentsOn) {
    qor_macro_routines macro{};
    macro.env = fake_env;
    macro.set_text = fake_set_text;
    qor_option_routines option{};
    option.get = fake_get_option;
    qor_submit_routines submit{};
    submit.run = fake_run;
    qor_library_routines library{};
    library.fileref_check = fake_check;
    qor_parse_routines parse{};
    parse.parse_statements = fake_parse;

    // Starts at zero, so the 1 expected after each call can only have been set by that wrapper.
    std::array<uint8_t, QOR_FAMILY_COUNT> usage{};
    qor_kernel kernel{};
    kernel.family_count = QOR_FAMILY_COUNT;
    kernel.family_usage = usage.data();
    kernel.macro = &macro;
    kernel.option = &option;
    kernel.submit = &submit;
    kernel.library = &library;
    kernel.parse = &parse;
    // The binding is global and will point at locals of this test, so the old one is put back at
    // the end. The checks are EXPECT and not ASSERT, so a failure does not return before that.
    qor::host::Binding saved = qor::host::binding();
    qor::host::binding().kernel = &kernel;

    int handle = 0;
    qor_macro_env *env = qor::host::host_macro_env(&handle);
    EXPECT_EQ(static_cast<void *>(env), &handle);
    EXPECT_EQ(qor::host::host_macro_set_text(env, "x", 1, "abc", 3, QOR_MACRO_SCOPE_GLOBAL), -4);
    EXPECT_EQ(last_call, "set_text x=abc 71");
    EXPECT_EQ(usage[QOR_FAMILY_MACRO], 1);

    qor_option_record record{};
    EXPECT_EQ(qor::host::host_get_option("LS", 2, 0, 0, QOR_OPTION_GET_VALUE, &record, nullptr), 0);
    EXPECT_EQ(last_call, "get_option LS 3");
    EXPECT_EQ(record.kind, QOR_OPTION_BOOLEAN);
    EXPECT_EQ(usage[QOR_FAMILY_OPTION], 1);

    // The caller passes only the session; the wrapper adds the reserved 0 itself.
    EXPECT_EQ(qor::host::host_submit_run(nullptr), 0);
    EXPECT_EQ(last_call, "run 0");
    EXPECT_EQ(usage[QOR_FAMILY_SUBMIT], 1);

    EXPECT_EQ(qor::host::host_fileref_check("LUAPATH ", nullptr), QOR_FILEREF_NOT_ASSIGNED);
    EXPECT_EQ(last_call, "check LUAPATH ");
    EXPECT_EQ(usage[QOR_FAMILY_LIBRARY], 1);

    // Three arguments go in and six reach the routine, the last three as 0.
    EXPECT_EQ(qor::host::host_parse_statements(nullptr, nullptr, 3), 0);
    EXPECT_EQ(last_call, "parse 3000");
    EXPECT_EQ(usage[QOR_FAMILY_PARSE], 1);

    qor::host::binding() = saved;
}

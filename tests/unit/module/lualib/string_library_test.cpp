// The shared state of qorstr: made at the first character-based call, with
// its two refusals, retried after a failure and never made again once it
// exists.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_kernel.h"

namespace {

// Runs a block in a fresh fake host and returns its log.
std::string run(fake::Kernel &k, const std::string &code) {
    EXPECT_EQ(k.run_step(fake::block(code)), 0) << code;
    std::string log;
    for (const std::string &line : k.log) log += line + "\n";
    return log;
}

const char *kProbe = R"(
    print("byte", qorstr.byte("A"))
    local ok, message = pcall(qorstr.len, "a\195\169")
    print("len", ok, message)
)";

}  // namespace

TEST(StringLibraryState, IsMadeOnceAndRetriedAfterEachFailure) {
    struct Row {
        bool extension, pool;
        const char *expected;
    } rows[] = {
        {false, true,
         "len    false    Could not create a string-manipulation object handle, likely memory "
         "allocation failure."},
        {true, false,
         "len    false    Could not a vn memory pool, likely memory allocation failure."},
        {true, true, "len    true    2"},
        {false, false, "len    true    2"},  // made once: later failures do not matter
    };
    for (const Row &row : rows) {
        fake::Kernel k;
        k.switches.vnstring_available = row.extension;
        k.switches.loader_pool_fails = !row.pool;
        std::string log = run(k, kProbe);
        EXPECT_NE(log.find("byte    65"), std::string::npos) << log;
        EXPECT_NE(log.find(row.expected), std::string::npos) << log;
    }
}

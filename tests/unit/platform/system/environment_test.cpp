/*
 * Checks how an environment variable is read into a caller's buffer: the status, the reported
 * length and the exact bytes left behind. The tests set and unset variables of their own in the
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "system/system_routines.h"
#include "qorhost/status.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

struct Read {
    qor_status status;
    size_t length;
    std::string text;
};

// The # filling and the odd starting length make it visible which places the call wrote.
Read read(const std::string &name, size_t size) {
    std::string buffer(size, '#');
    size_t length = 12345;
    qor_status status = routines().getenv(name.data(), name.size(), buffer.data(), size, &length);
    return {status, length, buffer};
}

}  // namespace

// The value is 12 characters and no terminator is added, so 12 places are enough. A buffer that is
// too small still yields the length, so a caller can ask with size 0 first.
TEST(Environment, ValuesThatFitAreCopiedAndLongerOnesAskForTheirLength) {
    ::setenv("QOR_ENV_TEST_VALUE", "twelve chars", 1);
    struct Case {
        size_t size;
        qor_status status;
        std::string buffer;  // the whole buffer after the call
    } cases[] = {
        {12, QOR_OK, "twelve chars"},
        {15, QOR_OK, "twelve chars###"},
        {11, QOR_ERR_BUFFER_TOO_SMALL, "###########"},  // nothing copied
        {0, QOR_ERR_BUFFER_TOO_SMALL, ""},
    };
    for (const Case &c : cases) {
        Read r = read("QOR_ENV_TEST_VALUE", c.size);
        EXPECT_EQ(r.status, c.status) << c.size;
        EXPECT_EQ(r.length, 12u) << c.size;
        EXPECT_EQ(r.text, c.buffer) << c.size;
    }
    ::unsetenv("QOR_ENV_TEST_VALUE");
}

TEST(Environment, UnsetAndImpossibleNamesAreNotSet) {
    ::setenv("QOR_ENV_TEST_EMPTY", "", 1);
    EXPECT_EQ(read("QOR_ENV_TEST_EMPTY", 4).status, QOR_OK);
    EXPECT_EQ(read("QOR_ENV_TEST_EMPTY", 4).length, 0u);
    ::unsetenv("QOR_ENV_TEST_EMPTY");
    // The last name is given its full length of 6, since cut at the zero byte it would read as
    // PATH, which is normally set.
    const std::string names[] = {"QOR_ENV_TEST_EMPTY", "", "A=B", std::string("PATH\0X", 6)};
    for (const std::string &name : names) {
        Read r = read(name, 16);
        EXPECT_EQ(r.status, QOR_ERR_ENV_NOT_SET) << name;
        EXPECT_EQ(r.length, 0u) << name;
    }
    size_t length = 0;
    EXPECT_EQ(routines().getenv(nullptr, 0, nullptr, 0, &length), QOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(routines().getenv("PATH", 4, nullptr, 0, nullptr), QOR_ERR_BAD_ARGUMENT);
}

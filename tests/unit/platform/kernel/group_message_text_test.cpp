/*
 * Checks that message formats and status texts can be fetched from the message catalogue, through
 * the kernel's routine table or directly. The table gives a text as a pointer and a length, and
 * the tests build strings from the two rather than rely on a closing zero byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/host.h"
#include "qorhost/status.h"

namespace {

const qor_message_routines &routines() {
    return *qor::kernel::message_routines();
}

}  // namespace

TEST(GroupMessageText, GivesTheCatalogueFormatOfAMessage) {
    const char *text = nullptr;
    size_t length = 0;
    ASSERT_EQ(routines().group_message_text(QOR_LUA_MESSAGE_GROUP, 4, &text, &length, nullptr),
              QOR_OK);
    // The format comes back raw: the severity code %3z and the directives are still in it.
    EXPECT_EQ(std::string(text, length), "%3zLua step %s completed with return code %d.");
    EXPECT_EQ(std::string(text, length),
              *qor::kernel::MessageCatalogue::instance().group_message(QOR_LUA_MESSAGE_GROUP, 4));
}

TEST(GroupMessageText, UnknownMessagesAndGroupsAreNotFound) {
    struct Case {
        // Number 4 exists in the Lua group, so the last two cases fail because of the group alone.
        int32_t group, number;
    } cases[] = {{QOR_LUA_MESSAGE_GROUP, 0}, {QOR_LUA_MESSAGE_GROUP, 99999}, {1, 4}, {-926, 4}};
    for (const Case &c : cases) {
        // Both outputs start with known values, 9 being the length of the word, to show that a
        // failed lookup leaves them alone.
        const char *text = "unchanged";
        size_t length = 9;
        EXPECT_EQ(routines().group_message_text(c.group, c.number, &text, &length, nullptr),
                  QOR_ERR_MESSAGE_NOT_FOUND)
            << c.group << "," << c.number;
        EXPECT_EQ(std::string(text, length), "unchanged");
    }
    size_t length = 0;
    EXPECT_EQ(routines().group_message_text(QOR_LUA_MESSAGE_GROUP, 4, nullptr, &length, nullptr),
              QOR_ERR_BAD_ARGUMENT);
}

TEST(GroupMessageText, TheSystemStatusesHaveTexts) {
    const qor::kernel::MessageCatalogue &catalogue = qor::kernel::MessageCatalogue::instance();
    struct Case {
        qor_status status;
        const char *text;
    } cases[] = {
        {QOR_ERR_BUFFER_TOO_SMALL, "ERROR: The buffer is too small for the value."},
        {QOR_ERR_ENV_NOT_SET, "ERROR: The environment variable is not set."},
        {QOR_ERR_NO_RANDOM_SOURCE, "ERROR: The system's random source cannot be read."},
        {QOR_ERR_MESSAGE_NOT_FOUND, "ERROR: The message is not in the message catalogue."},
    };
    for (const Case &c : cases) EXPECT_EQ(catalogue.status_text(c.status), c.text);
}

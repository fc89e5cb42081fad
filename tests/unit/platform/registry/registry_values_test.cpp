/*
 * Checks how registry values are written, read, listed and deleted, and how the user and system
 * roots combine under a view. Each test creates its own keys with the fixture's helpers, writes
 * values, then looks at them through the routine table R or through get and value_names. A read
 * that fails comes back from get as its status number in angle brackets, so one string comparison
 * covers both values and errors. The tables of cases run from top to bottom, and some rows rely on
 * what earlier rows did.
 */
#include <cstring>

#include "registry_fixture.h"

using namespace qor::registry::testing;

namespace {

class RegistryValuesTest : public RegistryTest {};

// The length is passed on explicitly, so zero bytes inside a number survive; the bytes keep the
// machine's own order.
std::string bytes_of(const void *p, size_t n) {
    return std::string(static_cast<const char *>(p), n);
}

TEST_F(RegistryValuesTest, EveryTypeComesBackAsWritten) {
    qor_reg_key key = create(QOR_REG_ROOT_USER, "Types");
    const double real = 1.5;
    const uint32_t big = 4294967295u;
    const int32_t negative = -7;
    struct Case {
        const char *name;
        int32_t type;
        std::string data;
        qor_status status;
    };
    // The binary row gives its length, 4, because its first byte is zero and a plain literal would
    // end there. A double must bring 8 bytes and a long 4, so the same number in the other size is
    // refused. The backslash separates keys in a path, so a value name cannot hold one.
    const Case cases[] = {
        {"binary", QOR_REG_BINARY, std::string("\0\1\2\377", 4), QOR_OK},
        {"double", QOR_REG_DOUBLE, bytes_of(&real, 8), QOR_OK},
        {"string", QOR_REG_STRING, "text with 'quotes'", QOR_OK},
        {"empty", QOR_REG_STRING, "", QOR_OK},
        {"ulong", QOR_REG_ULONG, bytes_of(&big, 4), QOR_OK},
        {"long", QOR_REG_LONG, bytes_of(&negative, 4), QOR_OK},
        {"short double", QOR_REG_DOUBLE, bytes_of(&real, 4), QOR_ERR_BAD_ARGUMENT},
        {"long long", QOR_REG_LONG, bytes_of(&real, 8), QOR_ERR_BAD_ARGUMENT},
        {"type 0", 0, "x", QOR_ERR_REG_BAD_TYPE},
        {"type 6", 6, "x", QOR_ERR_REG_BAD_TYPE},
        {"back\\slash", QOR_REG_STRING, "x", QOR_ERR_REG_BAD_NAME},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(R->set_value(nullptr, key, c.name, std::strlen(c.name), c.type, c.data.data(),
                               static_cast<uint32_t>(c.data.size()), 0),
                  c.status)
            << c.name;
    }
    // Reading starts only after the last write, so a row that disturbed an earlier one would show
    // here. A write refused for its size or type must leave no value behind.
    for (const Case &c : cases) {
        int32_t type = 0;
        std::string got = get(key, c.name, 0, &type);
        if (c.status == QOR_OK) {
            EXPECT_EQ(got, c.data) << c.name;
            EXPECT_EQ(type, c.type) << c.name;
        } else if (c.status != QOR_ERR_REG_BAD_NAME) {
            EXPECT_EQ(got, "<" + std::to_string(QOR_ERR_REG_VALUE_NOT_FOUND) + ">") << c.name;
        }
    }
}

TEST_F(RegistryValuesTest, ASmallBufferIsToldTheSizesItNeeds) {
    qor_reg_key key = create(QOR_REG_ROOT_USER, "Sizes");
    create(key, "a-subkey-name");
    ASSERT_EQ(set_string(key, "the-value-name", "0123456789"), QOR_OK);
    char name[4], data[4];
    int32_t type = 0;

    // With room for 4 of the 10 bytes, the call still reports the type and turns length from the
    // room offered into the size needed.
    uint32_t length = sizeof data;
    EXPECT_EQ(R->query_value(nullptr, key, "the-value-name", 14, &type, data, &length, 0, 0),
              QOR_REG_MORE_DATA);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(type, QOR_REG_STRING);

    // length now holds 10 from the call above, so it is set back to the real room first. The 13
    // counts the characters of the name without a terminator.
    length = sizeof name;
    EXPECT_EQ(R->enum_key(nullptr, key, 0, name, &length, 0, 0), QOR_REG_MORE_DATA);
    EXPECT_EQ(length, 13u);

    // Only the name is short of room here, 4 places for 14 characters, while 32 bytes easily hold
    // the data. Both sizes are reported all the same.
    uint32_t name_length = sizeof name, data_length = 32;
    char room[32];
    EXPECT_EQ(R->enum_value(nullptr, key, 0, name, &name_length, &type, room, &data_length, 0, 0),
              QOR_REG_MORE_DATA);
    EXPECT_EQ(name_length, 14u);
    EXPECT_EQ(data_length, 10u);

    // The one subkey and the one value sit at index 0, so index 1 is past the end, which has a
    // status of its own for keys and for values.
    EXPECT_EQ(R->enum_key(nullptr, key, 1, name, &length, 0, 0), QOR_REG_NO_MORE_KEYS);
    name_length = sizeof name;
    EXPECT_EQ(R->enum_value(nullptr, key, 1, name, &name_length, &type, room, &data_length, 0, 0),
              QOR_REG_NO_MORE_VALUES);
}

TEST_F(RegistryValuesTest, TheOverlayLaysTheUserRootOverTheSystemRoot) {
    qor_reg_key user = create(QOR_REG_ROOT_USER, "Shared");
    qor_reg_key system = create(QOR_REG_ROOT_SYSTEM, "Shared");
    qor_reg_key system_only = create(QOR_REG_ROOT_SYSTEM, "SystemOnly");
    ASSERT_EQ(set_string(user, "Both", "user"), QOR_OK);
    ASSERT_EQ(set_string(system, "both", "system"), QOR_OK);
    ASSERT_EQ(set_string(system, "Fallback", "system"), QOR_OK);
    ASSERT_EQ(set_string(user, "Mine", "user"), QOR_OK);
    ASSERT_EQ(set_string(system_only, "Setting", "system"), QOR_OK);
    const std::string missing = "<" + std::to_string(QOR_ERR_REG_VALUE_NOT_FOUND) + ">";
    struct Case {
        qor_reg_key key;
        const char *name;
        uint32_t view;
        std::string expected;
    };
    // The overlay looks up each value separately, in the user root first and then in the system
    // root, whichever of the two keys is passed. The other view chooses a whole key: once the user
    // root has the path, the system's values no longer count, which is why Fallback is missing
    // there.
    const uint32_t overlay = QOR_REG_VIEW_OVERLAY, user_first = QOR_REG_VIEW_USER_IF_AVAILABLE;
    const Case cases[] = {
        {user, "Both", 0, "user"},
        {system, "Both", 0, "system"},
        {system, "Both", overlay, "user"},
        {user, "Both", overlay, "user"},
        {user, "Fallback", 0, missing},
        {user, "Fallback", overlay, "system"},
        {user, "Fallback", user_first, missing},  // the user root has the key
        {system, "Fallback", user_first, missing},
        {system, "Mine", overlay, "user"},
        {system_only, "Setting", user_first, "system"},  // the user root does not
        {system_only, "Setting", overlay, "system"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get(c.key, c.name, c.view), c.expected) << c.name << " view " << c.view;

    // Names match without regard to case, so "Both" and "both" merge into one entry with the
    // user's spelling and value, while Fallback comes from the system key.
    EXPECT_EQ(value_names(user, overlay),
              (std::vector<std::string>{"Both=user", "Fallback=system", "Mine=user"}));
    EXPECT_EQ(value_names(system, 0), (std::vector<std::string>{"both=system", "Fallback=system"}));
    EXPECT_EQ(value_names(system, user_first),
              (std::vector<std::string>{"Both=user", "Mine=user"}));

    // From the top, a path without a root opens the user's key where there is one.
    qor_reg_key from_top = 0;
    ASSERT_EQ(open(QOR_REG_TOP, "shared", from_top), QOR_OK);
    EXPECT_EQ(get(from_top, "Both", 0), "user");
    ASSERT_EQ(open(QOR_REG_TOP, "SystemOnly", from_top), QOR_OK);
    EXPECT_EQ(get(from_top, "Setting", 0), "system");
    EXPECT_EQ(open(QOR_REG_TOP, "Nowhere", from_top), QOR_ERR_REG_KEY_NOT_FOUND);

    // Changes through such a path stay in the user root.
    EXPECT_EQ(R->delete_key(nullptr, QOR_REG_TOP, "SystemOnly", 10, 0), QOR_ERR_REG_KEY_NOT_FOUND);
    // The system root does hold this value, yet the answer is that the key is not found, because
    // the user root has no SystemOnly at this point.
    EXPECT_EQ(R->delete_value(nullptr, QOR_REG_TOP, "SystemOnly\\Setting", 18, 0),
              QOR_ERR_REG_KEY_NOT_FOUND);
    double disposition = 0;
    // The path exists in the system root already, but creating it from the top makes a separate
    // key in the user root, hence the "created" disposition. The system's value stays as it was,
    // and the overlay now finds the user's first.
    qor_reg_key made = create(QOR_REG_TOP, "SystemOnly", &disposition);
    EXPECT_EQ(disposition, QOR_REG_CREATED_NEW_KEY);
    ASSERT_EQ(set_string(made, "Setting", "user"), QOR_OK);
    EXPECT_EQ(get(system_only, "Setting", 0), "system");
    EXPECT_EQ(get(from_top, "Setting", QOR_REG_VIEW_OVERLAY), "user");
}

TEST_F(RegistryValuesTest, DeletingValuesByNameAndByPath) {
    qor_reg_key key = create(QOR_REG_ROOT_USER, "Del\\Here");
    ASSERT_EQ(set_string(key, "a", "1"), QOR_OK);
    ASSERT_EQ(set_string(key, "b", "2"), QOR_OK);
    struct Case {
        qor_reg_key from;
        std::string path;
        qor_status status;
    };
    // Order matters: the first row removes "a" under the name "A", so the second finds it gone.
    // The path is split at its last backslash into key and value name. A bare name at the top has
    // no key to belong to and gets a different status from one whose key part is empty.
    const Case cases[] = {
        {key, "A", QOR_OK},
        {key, "a", QOR_ERR_REG_VALUE_NOT_FOUND},
        {QOR_REG_TOP, "USER\\del\\here\\B", QOR_OK},
        {QOR_REG_TOP, "USER\\del\\nothere\\B", QOR_ERR_REG_KEY_NOT_FOUND},
        {QOR_REG_TOP, "\\b", QOR_ERR_REG_BAD_NAME},
        {QOR_REG_TOP, "b", QOR_ERR_REG_TOP},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R->delete_value(nullptr, c.from, c.path.data(), c.path.size(), 0), c.status)
            << c.path;
    EXPECT_TRUE(value_names(key, 0).empty());
}

}  // namespace

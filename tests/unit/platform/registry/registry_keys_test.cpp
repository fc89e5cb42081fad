/*
 * Exercises the keys of the registry through its routine table: checking of paths, case of names,
 * the top and its two roots, deletion, counts per view, and the files behind the roots. Most tests
 * make keys with the fixture's helpers and read them back as lists, so that an extra key shows as
 * well as a missing one. The later tests go to the files directly, to see when they are made and
 * what happens when one is damaged, removed or replaced by an option.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "registry_fixture.h"

using namespace qor::registry::testing;

namespace {

class RegistryKeysTest : public RegistryTest {};

TEST_F(RegistryKeysTest, PathsAreCheckedBeforeAnythingIsMade) {
    struct Case {
        std::string path;
        qor_status status;
    };
    // The limit for one name: 255 characters are accepted, and the row with one more is refused.
    const std::string longest(255, 'k');
    // In these literals "\\" is a single backslash, the separator, so the refused rows have an
    // empty name at the front, at the end or in the middle. The length given for the row with a
    // NUL keeps all 3 characters. Quotes and semicolons are ordinary characters of a name.
    const Case cases[] = {
        {"a", QOR_OK},
        {"a\\b\\c", QOR_OK},
        {longest, QOR_OK},
        {longest + "k", QOR_ERR_REG_BAD_NAME},
        {"", QOR_ERR_REG_BAD_NAME},
        {"\\a", QOR_ERR_REG_BAD_NAME},
        {"a\\", QOR_ERR_REG_BAD_NAME},
        {"a\\\\b", QOR_ERR_REG_BAD_NAME},
        {std::string("a\0b", 3), QOR_ERR_REG_BAD_NAME},
        {"it's'; DROP TABLE keys; --", QOR_OK},
    };
    for (const Case &c : cases) {
        qor_reg_key key = 0;
        double disposition = 0;
        EXPECT_EQ(R->create_key(nullptr, QOR_REG_ROOT_USER, c.path.data(), c.path.size(), &key,
                                &disposition, 0),
                  c.status)
            << c.path;
        if (c.status == QOR_OK) {
            handles_.push_back(key);
            qor_reg_key again = 0;
            // A path that was accepted must also lead back to its key when it is opened.
            EXPECT_EQ(open(QOR_REG_ROOT_USER, c.path, again), QOR_OK) << c.path;
        }
    }
    // Only the good paths made keys: a, its b and c, the longest name, the quoted one.
    EXPECT_EQ(subkeys(QOR_REG_ROOT_USER, 0),
              (std::vector<std::string>{"a", "it's'; DROP TABLE keys; --", longest}));
}

TEST_F(RegistryKeysTest, NamesIgnoreCaseAndKeepTheCaseTheyWereMadeWith) {
    double disposition = 0;
    qor_reg_key acme = create(QOR_REG_ROOT_USER, "Software\\Acme", &disposition);
    EXPECT_EQ(disposition, QOR_REG_CREATED_NEW_KEY);
    // The same path in another case opens the existing key and does not change its spelling: the
    // list below still says Acme.
    create(QOR_REG_ROOT_USER, "SOFTWARE\\ACME", &disposition);
    EXPECT_EQ(disposition, QOR_REG_OPENED_EXISTING_KEY);
    qor_reg_key software = 0;
    ASSERT_EQ(open(QOR_REG_ROOT_USER, "software", software), QOR_OK);
    EXPECT_EQ(subkeys(software, 0), std::vector<std::string>{"Acme"});

    ASSERT_EQ(set_string(acme, "Colour", "red"), QOR_OK);
    // Writing under another case replaces the data but keeps the first spelling of the name,
    // Colour.
    ASSERT_EQ(set_string(acme, "COLOUR", "blue"), QOR_OK);
    EXPECT_EQ(get(acme, "colour", 0), "blue");
    EXPECT_EQ(value_names(acme, 0), std::vector<std::string>{"Colour=blue"});
}

TEST_F(RegistryKeysTest, TheTopHoldsTheTwoRootsAndCannotBeChanged) {
    EXPECT_EQ(subkeys(QOR_REG_TOP, 0), (std::vector<std::string>{"SYSTEM", "USER"}));
    // The first part of a path from the top selects the root, in any case, and is not itself made
    // as a key.
    create(QOR_REG_TOP, "user\\Made\\Here");
    create(QOR_REG_TOP, "SYSTEM\\Shared");
    create(QOR_REG_TOP, "Unprefixed");  // a new key from the top goes to the user root
    EXPECT_EQ(subkeys(QOR_REG_ROOT_USER, 0), (std::vector<std::string>{"Made", "Unprefixed"}));
    // In the overlay view the top shows the subkeys of both roots as one sorted list: Made and
    // Unprefixed from the user's, Shared from the system's.
    EXPECT_EQ(subkeys(QOR_REG_TOP, QOR_REG_VIEW_OVERLAY),
              (std::vector<std::string>{"Made", "Shared", "Unprefixed"}));

    struct Refusal {
        const char *what;
        qor_status status;
    };
    const std::string user = "USER", name = "v", data = "x";
    // The calls run while the array is filled, from top to bottom, and only their statuses are
    // kept for the checks below.
    const Refusal refusals[] = {
        {"set a value at the top",
         R->set_value(nullptr, QOR_REG_TOP, name.data(), 1, QOR_REG_STRING, data.data(), 1, 0)},
        {"delete a root", R->delete_key(nullptr, QOR_REG_TOP, user.data(), user.size(), 0)},
        {"delete a value at the top", R->delete_value(nullptr, QOR_REG_TOP, name.data(), 1, 0)},
        {"delete a key itself", R->delete_key(nullptr, QOR_REG_ROOT_USER, "", 0, 0)},
    };
    for (const Refusal &r : refusals) EXPECT_NE(r.status, QOR_OK) << r.what;
    EXPECT_EQ(refusals[0].status, QOR_ERR_REG_TOP);
    EXPECT_EQ(refusals[1].status, QOR_ERR_REG_TOP);
    // None of the refused calls may have removed a root.
    EXPECT_EQ(subkeys(QOR_REG_TOP, 0), (std::vector<std::string>{"SYSTEM", "USER"}));
}

TEST_F(RegistryKeysTest, DeletingAKeyTakesItsSubtreeAndItsHandlesSaySo) {
    qor_reg_key a = create(QOR_REG_ROOT_USER, "A");
    // One call makes both B and C, and deep is a handle to C, the last key of the path.
    qor_reg_key deep = create(a, "B\\C");
    ASSERT_EQ(set_string(deep, "v", "1"), QOR_OK);
    create(QOR_REG_ROOT_USER, "AB");  // shares a prefix, must survive
    // The path is 3 characters long and in lower case, yet it finds A\B and takes C along with it.
    ASSERT_EQ(R->delete_key(nullptr, QOR_REG_ROOT_USER, "a\\b", 3, 0), QOR_OK);
    // The handle to A still works, since only what lies below it was deleted.
    EXPECT_EQ(subkeys(a, 0), std::vector<std::string>{});
    EXPECT_EQ(subkeys(QOR_REG_ROOT_USER, 0), (std::vector<std::string>{"A", "AB"}));
    // A handle outlives its key: reading and writing through it report the deletion, while opening
    // the path again reports that there is no such key.
    EXPECT_EQ(get(deep, "v", 0), "<" + std::to_string(QOR_ERR_REG_KEY_DELETED) + ">");
    EXPECT_EQ(set_string(deep, "v", "2"), QOR_ERR_REG_KEY_DELETED);
    qor_reg_key gone = 0;
    EXPECT_EQ(open(QOR_REG_ROOT_USER, "A\\B\\C", gone), QOR_ERR_REG_KEY_NOT_FOUND);
    EXPECT_EQ(R->delete_key(nullptr, QOR_REG_ROOT_USER, "A\\B", 3, 0), QOR_ERR_REG_KEY_NOT_FOUND);
    // A closed handle is refused, and closing it again is too.
    ASSERT_EQ(R->close_key(nullptr, a), QOR_OK);
    EXPECT_EQ(R->close_key(nullptr, a), QOR_ERR_REG_BAD_KEY);
    EXPECT_EQ(get(a, "v", 0), "<" + std::to_string(QOR_ERR_REG_BAD_KEY) + ">");
}

TEST_F(RegistryKeysTest, QueryCountsAndLongestLengthsFollowTheView) {
    qor_reg_key user = create(QOR_REG_ROOT_USER, "App");
    qor_reg_key system = create(QOR_REG_ROOT_SYSTEM, "App");
    create(user, "u1");
    create(system, "a-much-longer-subkey");
    create(system, "U1");  // the same subkey as the user's
    ASSERT_EQ(set_string(user, "Name", "mine"), QOR_OK);
    ASSERT_EQ(set_string(system, "NAME", "the system's longer text"), QOR_OK);
    ASSERT_EQ(set_string(system, "Extra", "e"), QOR_OK);
    struct Case {
        qor_reg_key key;
        uint32_t view;
        int32_t subkeys, values;
        int16_t longest_subkey, longest_value, longest_data;
    };
    // Plain views count one root: the system's has 2 subkeys, the longest of 20 characters, and 24
    // bytes of data. The overlay joins names that differ only in case, so u1 and U1 count once and
    // Name hides NAME. Its longest data is therefore the 4 bytes of "mine", not the hidden 24. The
    // last row asks through the system's handle but gets the numbers of the user's key.
    const Case cases[] = {
        {user, 0, 1, 1, 2, 4, 4},
        {system, 0, 2, 2, 20, 5, 24},
        {user, QOR_REG_VIEW_OVERLAY, 2, 2, 20, 5, 4},
        {system, QOR_REG_VIEW_USER_IF_AVAILABLE, 1, 1, 2, 4, 4},
    };
    for (const Case &c : cases) {
        // No count or length can be -1, so a result that was not filled in would be noticed.
        int32_t subkeys = -1, values = -1;
        int16_t a = -1, b = -1, d = -1;
        ASSERT_EQ(R->query_key(nullptr, c.key, &subkeys, &a, &values, &b, &d, c.view, 0), QOR_OK);
        EXPECT_EQ(subkeys, c.subkeys) << c.view;
        EXPECT_EQ(values, c.values) << c.view;
        EXPECT_EQ(a, c.longest_subkey) << c.view;
        EXPECT_EQ(b, c.longest_value) << c.view;
        EXPECT_EQ(d, c.longest_data) << c.view;
    }
}

TEST_F(RegistryKeysTest, FilesAreMadeOnFirstChangeOwnerOnly) {
    // The overlay reads both roots, so this one call would reveal either file being made by
    // reading.
    std::vector<std::string> top = subkeys(QOR_REG_ROOT_USER, QOR_REG_VIEW_OVERLAY);
    EXPECT_TRUE(top.empty());
    EXPECT_FALSE(std::filesystem::exists(user_file_)) << "reading made a file";
    EXPECT_FALSE(std::filesystem::exists(system_file_));
    create(QOR_REG_ROOT_USER, "K");
    struct stat info;
    ASSERT_EQ(::stat(user_file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(user_file_).parent_path().c_str(), &info), 0);
    // The directory made along with the file must give nothing to group or others either.
    EXPECT_EQ(info.st_mode & 0077, 0u);
    // A change in one root makes only that root's file.
    EXPECT_FALSE(std::filesystem::exists(system_file_));
}

TEST_F(RegistryKeysTest, ADamagedFileIsRefusedAndLeftAsItWas) {
    // Nothing has been written yet, so the directory has to be made by hand before the junk can be
    // put there.
    std::filesystem::create_directories(std::filesystem::path(user_file_).parent_path());
    const std::string junk = "this is not a registry file, and it must stay as it is\n";
    std::ofstream(user_file_) << junk;
    qor_reg_key key = 0;
    double disposition = 0;
    EXPECT_EQ(R->create_key(nullptr, QOR_REG_ROOT_USER, "K", 1, &key, &disposition, 0),
              QOR_ERR_REG_STORE_UNAVAILABLE);
    EXPECT_EQ(
        host_.host().messages().status_text(QOR_ERR_REG_STORE_UNAVAILABLE),
        "ERROR: The registry file named by the option REGUSER or REGSYSTEM cannot be opened.");
    std::ifstream in(user_file_);
    // The file must be the same byte for byte: it is neither repaired nor replaced by a new
    // registry.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
    // The system root still serves.
    create(QOR_REG_ROOT_SYSTEM, "K");
    EXPECT_EQ(subkeys(QOR_REG_ROOT_SYSTEM, 0), std::vector<std::string>{"K"});
}

TEST_F(RegistryKeysTest, AFileRemovedDuringTheSessionIsMadeAgainNotWrittenInTheDark) {
    qor_reg_key key = create(QOR_REG_ROOT_USER, "Before");
    ASSERT_EQ(set_string(key, "v", "1"), QOR_OK);
    // On Unix an open file can be removed and still takes writes, which are lost when it is
    // closed. The service therefore has to notice that the path no longer leads to its file.
    std::filesystem::remove(user_file_);
    EXPECT_TRUE(subkeys(QOR_REG_ROOT_USER, 0).empty());
    // The handle's key went with the file, so the write is refused and not reported as done.
    EXPECT_EQ(set_string(key, "v", "2"), QOR_ERR_REG_KEY_DELETED);
    create(QOR_REG_ROOT_USER, "After");
    EXPECT_TRUE(std::filesystem::exists(user_file_));
    // The new file starts empty: Before does not come back from anything kept in memory.
    EXPECT_EQ(subkeys(QOR_REG_ROOT_USER, 0), std::vector<std::string>{"After"});
}

TEST_F(RegistryKeysTest, AChangedOptionMovesTheRootToTheNewFile) {
    create(QOR_REG_ROOT_USER, "First");
    // The same root now reads another file, which does not exist yet and so has no keys.
    use_files(dir_ + "/other/user.db", system_file_);
    EXPECT_TRUE(subkeys(QOR_REG_ROOT_USER, 0).empty());
    create(QOR_REG_ROOT_USER, "Second");
    // Going back to the first path finds First again and no trace of Second, so the two files were
    // kept apart.
    use_files(dir_ + "/user/registry.db", system_file_);
    EXPECT_EQ(subkeys(QOR_REG_ROOT_USER, 0), std::vector<std::string>{"First"});
}

}  // namespace

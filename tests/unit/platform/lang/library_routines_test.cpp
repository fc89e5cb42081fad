// The library family and the reference tables behind it.
#include <cstring>
#include <filesystem>
#include <string>

#include "lang_fixture.h"
#include "qorhost/library.h"
#include "qorhost/status.h"

namespace qor::lang::testing {

namespace {

// Looks up the current host at each call, so it needs the fixture's host to exist.
const qor_library_routines &library() {
    return *kernel::Host::current().kernel().library;
}

using LibraryRoutinesTest = LangTest;

}  // namespace

// Walks one file reference through its life: unassigned, assigned, read back, removed, and removed
// again, which is an error. Then it tries a name the routine must choose and a name it must
// refuse.
TEST_F(LibraryRoutinesTest, FileReferences) {
    // Names are eight bytes padded with blanks and have no zero byte at the end.
    char name[8];
    std::memcpy(name, "LUAPATH ", 8);
    EXPECT_EQ(library().fileref_check(name, nullptr), QOR_FILEREF_NOT_ASSIGNED);
    ASSERT_EQ(library().fileref_assign(name, nullptr, nullptr, "/some/dir", 9, 0), QOR_OK);
    // The name was assigned in upper case: lookups ignore case.
    EXPECT_EQ(library().fileref_check("luapath ", nullptr), QOR_OK);
    const char *path = nullptr;
    size_t length = 0;
    ASSERT_EQ(library().fileref_path(name, nullptr, &path, &length), QOR_OK);
    EXPECT_EQ(std::string(path, length), "/some/dir");
    // No device was given in the assignment, so the default is used.
    EXPECT_EQ(kernel::find_fileref("LuaPath")->device, "DISK");
    EXPECT_EQ(library().fileref_deassign(name, nullptr), QOR_OK);
    EXPECT_EQ(library().fileref_deassign(name, nullptr), QOR_ERR_FILEREF_NOT_ASSIGNED);
    EXPECT_EQ(library().fileref_path(name, nullptr, &path, &length), QOR_ERR_FILEREF_NOT_ASSIGNED);

    // An all-blank name asks the routine to pick one. It writes the choice into this same buffer,
    // so the buffer must be writable, and the string below takes its length explicitly.
    char blank[8];
    std::memset(blank, ' ', 8);
    ASSERT_EQ(library().fileref_assign(blank, nullptr, "TEMP    ", "/tmp/x", 6, 0), QOR_OK);
    std::string chosen(blank, 8);
    EXPECT_EQ(chosen, "#LN00001");
    EXPECT_EQ(kernel::find_fileref("#LN00001")->device, "TEMP");
    // A name cannot begin with a digit.
    char bad[8] = {'9', 'x', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(library().fileref_assign(bad, nullptr, nullptr, "/tmp", 4, 0),
              QOR_ERR_BAD_REFERENCE_NAME);
}

TEST_F(LibraryRoutinesTest, LibraryReferences) {
    std::string here = std::filesystem::temp_directory_path().string();
    ASSERT_EQ(library().libref_assign(nullptr, "MYLIB   ", "        ", here.data(), here.size(), 0,
                                      nullptr),
              QOR_OK);
    const kernel::LibraryRef *ref = kernel::find_libref("mylib");
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->directories.size(), 1u);
    EXPECT_EQ(ref->directories[0], here);

    // A list in parentheses may mix both kinds of quotes. It is passed with 1 after the length,
    // where the single path above had 0.
    std::string list = "('" + here + "' \"/\")";
    ASSERT_EQ(library().libref_assign(nullptr, "TWO     ", "        ", list.data(), list.size(), 1,
                                      nullptr),
              QOR_OK);
    ASSERT_EQ(kernel::find_libref("TWO")->directories.size(), 2u);
    EXPECT_EQ(kernel::find_libref("TWO")->directories[1], "/");

    const char *missing = "/no/such/place";
    // A refused assignment must leave no entry behind, which the next lookup confirms.
    EXPECT_EQ(library().libref_assign(nullptr, "BAD     ", "        ", missing, 14, 0, nullptr),
              QOR_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(kernel::find_libref("BAD"), nullptr);
    const char *broken = "('unclosed";
    EXPECT_EQ(library().libref_assign(nullptr, "BAD     ", "        ", broken, 10, 1, nullptr),
              QOR_ERR_BAD_PATH_LIST);
    // Clearing ignores case as well, and the second clear below finds nothing left to remove.
    EXPECT_EQ(library().libref_clear(nullptr, "mylib   "), QOR_OK);
    EXPECT_EQ(kernel::find_libref("MYLIB"), nullptr);
    EXPECT_EQ(library().libref_clear(nullptr, "MYLIB   "), QOR_ERR_LIBREF_NOT_ASSIGNED);

    // WORK always exists, follows the session, and cannot be changed.
    ASSERT_NE(kernel::find_libref("work"), nullptr);
    // The fixture set the session's work directory to /tmp.
    EXPECT_EQ(kernel::find_libref("WORK")->directories[0], "/tmp");
    EXPECT_EQ(library().libref_clear(nullptr, "WORK    "), QOR_ERR_WORK_LIBRARY);
    EXPECT_EQ(library().libref_assign(nullptr, "WORK    ", "        ", "/", 1, 0, nullptr),
              QOR_ERR_WORK_LIBRARY);
    EXPECT_NE(kernel().messages, nullptr);
}

TEST(PathList, Syntax) {
    std::vector<std::string> out;
    // Blanks and commas both separate items, and a doubled quote inside a quoted item stands for
    // one: 'c''d' gives c'd.
    EXPECT_TRUE(kernel::parse_path_list("('a' \"b\",'c''d')", out));
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c'd"}));
    // Refused in turn: empty text, no parentheses, an empty list, a list left open, text after the
    // list, and an item without quotes.
    for (const char *bad : {"", "a", "()", "('a'", "('a') x", "(a)"})
        EXPECT_FALSE(kernel::parse_path_list(bad, out)) << bad;
}

}  // namespace qor::lang::testing

/*
 * Exercises members as files in library directories: listing, existence, deletion, locks, and
 * libraries made of several directories. Tests build requests with the two fixture helpers, call
 * the routine table, and then look below the test root to see what happened on disk. Another
 * session is imitated by locking the member's hidden lock file through a separate descriptor. A
 * lock taken with lock_member lasts beyond the call, so the tests that acquire one also let it go,
 * by a release call or by release_member_locks.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "data/member_locks.h"
#include "data/names.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class LibraryMembersTest : public DataTest {
protected:
    // The type is set to DATA; a test that means another type overwrites the field afterwards.
    qor_member_request member_request(const char *lib, const char *name) {
        qor_member_request r{};
        qor::data::fill_field(r.libref, 8, lib);
        qor::data::set_name(r.member, name);
        qor::data::fill_field(r.member_type, 8, "DATA");
        return r;
    }
    // The existence check takes an open request, not a member request, so the same three fields
    // are filled in that structure.
    qor_open_request exists_request(const char *lib, const char *name, const char *type) {
        qor_open_request r{};
        qor::data::fill_field(r.libref, 8, lib);
        qor::data::set_name(r.member, name);
        qor::data::fill_field(r.member_type, 8, type);
        r.mode = QOR_OPEN_OUTPUT;
        return r;
    }
};

}  // namespace

TEST_F(LibraryMembersTest, MemberListShowsMembersInNameOrder) {
    // Made out of order and in mixed case, while the list must come back sorted and in upper case.
    make_member("other.zeta", {{1, "a"}});
    make_member("other.Alpha", {{1, "a"}});
    make_member("other.mid", {{1, "a"}});
    // Files that are not members: a dot file, another suffix, an upper-case
    // name, a name that is not a member name.
    for (const char *stray : {".hidden.qdat", "notes.txt", "UPPER.qdat", "bad-name.qdat"})
        std::ofstream(root / "other" / stray) << "x";
    qor_member_list *list = nullptr;
    ASSERT_EQ(R->member_list(nullptr, "OTHER   ", "DATA    ", 0, &list), QOR_OK);
    ASSERT_EQ(list->count, 3u);
    const char *expected[] = {"ALPHA", "MID", "ZETA"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(list->entries[i].name.text, list->entries[i].name.length), expected[i]);
        EXPECT_EQ(std::string(list->entries[i].type, 8), "DATA    ");
        EXPECT_GT(list->entries[i].size, 0);
    }
    R->free_member_list(list);
    ASSERT_EQ(R->member_list(nullptr, "OTHER   ", "VIEW    ", 0, &list), QOR_OK);
    // A type without members is an empty list and no error, and that list still has to be freed.
    EXPECT_EQ(list->count, 0u);
    R->free_member_list(list);
    // An unknown library, by contrast, is refused.
    EXPECT_EQ(R->member_list(nullptr, "NOPE    ", "DATA    ", 0, &list), QOR_ERR_LIBREF_UNKNOWN);
}

TEST_F(LibraryMembersTest, ExistsAndDeleteWorkOnValidatedNamesOnly) {
    make_member("gone", {{1, "a"}});
    std::ofstream(root / "work" / "v.qview") << "view";
    qor_open_request data = exists_request("WORK", "GONE", "DATA");
    qor_open_request view = exists_request("WORK", "V", "VIEW");
    qor_open_request neither = exists_request("WORK", "V", "DATA");
    EXPECT_EQ(R->member_exists(nullptr, &data), QOR_OK);
    // The view is found by its file name alone: v.qview holds no real view, and V is unknown as
    // DATA because there is no v.qdat.
    EXPECT_EQ(R->member_exists(nullptr, &view), QOR_OK);
    EXPECT_EQ(R->member_exists(nullptr, &neither), QOR_ERR_MEMBER_NOT_FOUND);

    qor_member_request req = member_request("WORK", "gone");
    EXPECT_EQ(R->delete_member(nullptr, &req, 0, 0.0, -1000), QOR_OK);
    EXPECT_FALSE(std::filesystem::exists(work_file("gone")));
    // Deleting again is reported, not taken as done.
    EXPECT_EQ(R->delete_member(nullptr, &req, 0, 0.0, -1000), QOR_ERR_MEMBER_NOT_FOUND);
    qor_member_request v = member_request("WORK", "v");
    qor::data::fill_field(v.member_type, 8, "VIEW");
    EXPECT_EQ(R->delete_member(nullptr, &v, 0, 0.0, -1000), QOR_OK);

    // Names that would leave the library never reach the file system.
    std::ofstream(root / "secret.qdat") << "outside";
    for (const char *name : {"../secret", "a/b", "..", ".", "a b", "", "x.y"}) {
        // Starts from a valid request and then writes the raw bytes over the name, so that the
        // check in delete_member is tested and not the one in the helper. For the empty name only
        // the length changes.
        qor_member_request bad = member_request("WORK", "placeholder");
        bad.member.length = static_cast<int16_t>(std::strlen(name));
        std::memcpy(bad.member.text, name, std::strlen(name));
        EXPECT_EQ(R->delete_member(nullptr, &bad, 0, 0.0, -1000), QOR_ERR_BAD_NAME) << name;
    }
    // From the work directory, "../secret" would lead to exactly this file.
    EXPECT_TRUE(std::filesystem::exists(root / "secret.qdat"));
    qor_member_request odd = member_request("WORK", "x");
    odd.member.length = 40;  // longer than the field
    EXPECT_NE(R->delete_member(nullptr, &odd, 0, 0.0, -1000), QOR_OK);
}

TEST_F(LibraryMembersTest, LocksKeepOtherSessionsFromWriting) {
    make_member("l", {{1, "a"}});
    qor_member_request req = member_request("WORK", "l");
    EXPECT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_RELEASE, 0, nullptr), QOR_ERR_NOT_LOCKED);
    ASSERT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_ACQUIRE, 0, nullptr), QOR_OK);
    // Explicit locks are not counted: a second request for the same member is refused even for the
    // session that holds it.
    EXPECT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_ACQUIRE, 0, nullptr), QOR_ERR_MEMBER_LOCKED);
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "l", QOR_OPEN_UPDATE), QOR_OK);  // the holder itself may write
    R->close_member(m, 0);
    ASSERT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_RELEASE, 0, nullptr), QOR_OK);

    // Another session's lock: an exclusive lock on the member's lock file.
    int other = ::open((root / "work" / ".l.qdat.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    // flock belongs to the open file description, so this separate open conflicts with the
    // engine's own locks although both are in one process. LOCK_NB makes a conflict fail at once
    // instead of waiting.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(open(m, "l", QOR_OPEN_UPDATE), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(open(m, "l", QOR_OPEN_OUTPUT), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(R->delete_member(nullptr, &req, 0, 0.0, -1000), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_ACQUIRE, 0, nullptr), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(read_x("l"), (std::vector<double>{1}));  // reading is not locked out
    ::close(other);
    // Closing the descriptor dropped its lock, so the member can be written again.
    ASSERT_EQ(open(m, "l", QOR_OPEN_UPDATE), QOR_OK);
    R->close_member(m, 0);
}

TEST_F(LibraryMembersTest, AConcatenatedLibraryReadsFromTheFirstHolderAndWritesToTheFirst) {
    std::filesystem::create_directory(root / "second");
    // The order of the directories matters: other is searched first and receives new members.
    resolver.libraries["BOTH"] = {(root / "other").string(), (root / "second").string()};
    resolver.libraries["SECOND"] = {(root / "second").string()};
    make_member("second.only", {{2, "b"}});
    make_member("second.shared", {{20, "b"}});
    make_member("other.shared", {{10, "a"}});
    EXPECT_EQ(read_x("both.only"), (std::vector<double>{2}));
    // Both directories hold shared, and the value 10 from the first hides the 20 in the second.
    EXPECT_EQ(read_x("both.shared"), (std::vector<double>{10}));
    make_member("both.fresh", {{3, "c"}});
    EXPECT_TRUE(std::filesystem::exists(root / "other" / "fresh.qdat"));
    qor_member_list *list = nullptr;
    // A blank type is used here in place of DATA.
    ASSERT_EQ(R->member_list(nullptr, "BOTH    ", "        ", 0, &list), QOR_OK);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list->count; ++i)
        names.emplace_back(list->entries[i].name.text, list->entries[i].name.length);
    R->free_member_list(list);
    // shared exists twice on disk but is listed once, and the names of both directories are sorted
    // together.
    EXPECT_EQ(names, (std::vector<std::string>{"FRESH", "ONLY", "SHARED"}));
}

TEST_F(LibraryMembersTest, TheLockFileGoesWithTheLastHold) {
    make_member("held", {{1, "a"}});
    const std::filesystem::path lock = root / "work" / ".held.qdat.lock";
    qor_member_request req = member_request("WORK", "held");
    qor_member *writer = nullptr;
    ASSERT_EQ(open(writer, "held", QOR_OPEN_UPDATE), QOR_OK);
    // Opening for update takes a hold on the member, and that creates the lock file.
    EXPECT_TRUE(std::filesystem::exists(lock));
    // The open writer and the explicit lock are two holds of one session, so they do not conflict;
    // closing the writer leaves one.
    ASSERT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_ACQUIRE, 0, nullptr), QOR_OK);
    R->close_member(writer, 0);
    EXPECT_TRUE(std::filesystem::exists(lock)) << "the explicit lock still holds it";
    ASSERT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_RELEASE, 0, nullptr), QOR_OK);
    // The last hold is gone, and the file with it.
    EXPECT_FALSE(std::filesystem::exists(lock));

    // What is still held when the session ends is let go with its file.
    ASSERT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_ACQUIRE, 0, nullptr), QOR_OK);
    // Again two holds, the explicit lock and the writer, and the next call drops both while the
    // writer is still open.
    ASSERT_EQ(open(writer, "held", QOR_OPEN_OUTPUT), QOR_OK);
    qor::data::release_member_locks();
    EXPECT_FALSE(std::filesystem::exists(lock));
    // The session no longer counts as the holder, so there is nothing left to release.
    EXPECT_EQ(R->lock_member(&req, 0, 0, QOR_LOCK_RELEASE, 0, nullptr), QOR_ERR_NOT_LOCKED);
    R->close_member(writer, 0);  // its hold is gone already; the member is still written
    // Opened for output and closed without a row, the member now exists but is empty; a missing
    // one would give -999.
    EXPECT_EQ(read_x("held"), (std::vector<double>{}));
    // A new writer takes a new lock file.
    ASSERT_EQ(open(writer, "held", QOR_OPEN_UPDATE), QOR_OK);
    EXPECT_TRUE(std::filesystem::exists(lock));
    R->close_member(writer, 0);
    EXPECT_FALSE(std::filesystem::exists(lock));
}

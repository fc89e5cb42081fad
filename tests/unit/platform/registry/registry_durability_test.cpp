// A writer killed in the middle of its writes, and two qor processes
// writing one registry file at the same time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <fstream>
#include <memory>

#include "registry/registry_store.h"
#include "registry_fixture.h"

using namespace qor::registry;
using namespace qor::registry::testing;

namespace {

class RegistryDurabilityTest : public RegistryTest {};

// Each write fills all 256 KiB with one byte, so a value mixed from two writes shows up as two
// different bytes.
constexpr size_t kBlob = 256 * 1024;

// Keeps the one value a sink is given.
struct Kept : ValueSink {
    // Copies the bytes into its own string, since a string_view does not keep them alive after the
    // call.
    qor_status take(std::string_view, int32_t t, std::string_view d) override {
        type = t;
        data.assign(d);
        return QOR_OK;
    }
    int32_t type = 0;
    std::string data;
};

// Writes value "blob" over and over, each time all bytes one new pattern,
// and reports every committed write on `ack`, until killed.
[[noreturn]] void keep_writing(const std::string &file, int ack) {
    std::unique_ptr<RegistryStore> store;
    bool created = false;
    if (RegistryStore::open(file, true, store) != QOR_OK ||
        store->create_keys("", {"Crash"}, created) != QOR_OK)
        _exit(2);
    std::string blob(kBlob, '\0');
    // The pattern is an unsigned char and goes from 255 back to 0, so the loop has no end of its
    // own.
    for (unsigned char pattern = 1;; ++pattern) {
        blob.assign(kBlob, static_cast<char>(pattern));
        if (store->write_value("crash", "blob", QOR_REG_BINARY, blob.data(), blob.size()) != QOR_OK)
            _exit(3);
        // The byte is sent only after write_value has returned QOR_OK, so each byte the parent
        // reads stands for a finished write.
        if (write(ack, &pattern, 1) != 1) _exit(4);
    }
}

TEST_F(RegistryDurabilityTest, AWriterKilledMidWriteLeavesTheOldValueOrTheNew) {
    const std::string file = dir_ + "/crash.db";
    // All rounds use one file, so from the second on the writer must also cope with what a killed
    // one left behind.
    for (int round = 0; round < 3; ++round) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            keep_writing(file, pipe_ends[1]);
        }
        // With the parent's copy of the write end closed, a child that dies early makes read
        // return 0 and fails the test, where it would otherwise block for good.
        close(pipe_ends[1]);
        // Let some writes commit, then kill the writer while it writes the next.
        unsigned char last = 0;
        // Waits for 5, 12 and 19 writes in the three rounds, so the kill does not always follow
        // the same write.
        for (int i = 0; i < 5 + round * 7; ++i) ASSERT_EQ(read(pipe_ends[0], &last, 1), 1);
        kill(child, SIGKILL);
        int status = 0;
        // Waiting here makes sure the writer is gone before its file is opened again.
        waitpid(child, &status, 0);
        close(pipe_ends[0]);
        // An exit code instead of a signal means that keep_writing gave up, and the kill then
        // proved nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        std::unique_ptr<RegistryStore> store;
        ASSERT_EQ(RegistryStore::open(file, false, store), QOR_OK);
        int64_t id = 0;
        ASSERT_EQ(store->find_key("crash", id), QOR_OK);
        Kept kept;
        ASSERT_EQ(store->read_value(id, "blob", kept), QOR_OK);
        ASSERT_EQ(kept.data.size(), kBlob);
        EXPECT_EQ(kept.type, QOR_REG_BINARY);
        // The first byte says which write this is, and the whole value must then consist of that
        // byte.
        const unsigned char seen = static_cast<unsigned char>(kept.data[0]);
        EXPECT_EQ(kept.data, std::string(kBlob, static_cast<char>(seen))) << "a torn value";
        // The last acknowledged write, or the one after it that may have committed.
        EXPECT_TRUE(seen == last || seen == static_cast<unsigned char>(last + 1))
            << int(seen) << " after " << int(last);
        store.reset();

        // SQLite itself now checks the file, independently of the store: integrity_check answers
        // with a single row "ok" when it finds no damage.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
}

// Runs qor on a program; returns the child's pid.
pid_t start_qor(const std::string &dir, const std::string &program, const std::string &log) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string qor = std::string(QOR_TEST_BIN_DIR) + "/qor";
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(qor.c_str(), qor.c_str(), "--log", log.c_str(), "--work", dir.c_str(),
              program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// A child ended by a signal gives 128, so it cannot pass for a clean exit of 0.
int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(RegistryDurabilityTest, TwoQorProcessesShareOneRegistryFile) {
    const std::string shared = dir_ + "/shared.db";
    // The stream is a temporary, closed at the end of the statement, so the program is completely
    // on disk before qor starts.
    auto write_program = [&](const std::string &name, const std::string &lua) {
        std::ofstream(dir_ + "/" + name)
            << "options reguser='" << shared << "' regsystem='" << dir_ << "/system.db';\n"
            << "proc lua;\nsubmit;\n"
            << lua << "\nendsubmit;\nrun;\n";
    };
    // Four backslashes here are two in the Lua source and one in the key's path.
    const char *writer =
        "local k = assert(qorxaa.root():newkey('Shared\\\\Counts'))\n"
        "for i = 1, 150 do assert(k:set(WHO .. i, i, 'long')) end\n"
        "print('wrote all')";
    // WHO keeps the names apart, a1 to a150 and b1 to b150. With equal names the writers would
    // overwrite each other, and the count could not show a lost write.
    write_program("a.qor", std::string("WHO = 'a'\n") + writer);
    write_program("b.qor", std::string("WHO = 'b'\n") + writer);
    // The numbers 1 to 150 add up to 150 * 151 / 2 = 11325, and two writers make that 22650. A
    // lost value would lower the count, a wrong one the sum.
    write_program("count.qor",
                  "local k = assert(qorxaa.open('USER\\\\Shared\\\\Counts'))\n"
                  "local n, sum = 0, 0\n"
                  "for name, v, t in k:values() do n = n + 1; sum = sum + v end\n"
                  "print('values ' .. n .. ' sum ' .. sum)");
    // Both processes start before either is waited for, so their writes can overlap. The count
    // starts only after both have ended.
    pid_t a = start_qor(dir_, "a.qor", dir_ + "/a.log");
    pid_t b = start_qor(dir_, "b.qor", dir_ + "/b.log");
    EXPECT_EQ(wait_exit(a), 0);
    EXPECT_EQ(wait_exit(b), 0);
    EXPECT_EQ(wait_exit(start_qor(dir_, "count.qor", dir_ + "/count.log")), 0);
    auto text_of = [&](const std::string &name) {
        std::ifstream in(dir_ + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The text is printed after the loop of asserted writes, so it shows that none of them was
    // refused.
    EXPECT_NE(text_of("a.log").find("wrote all"), std::string::npos) << text_of("a.log");
    EXPECT_NE(text_of("b.log").find("wrote all"), std::string::npos) << text_of("b.log");
    // 300 values, each of 1 to 150 twice.
    EXPECT_NE(text_of("count.log").find("values 300 sum 22650"), std::string::npos)
        << text_of("count.log");
}

}  // namespace

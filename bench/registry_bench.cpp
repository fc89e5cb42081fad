// The host registry's reads and writes through its routine family, side by
// side with the same work done on a plain SQLite table (one prepared
// statement, a transaction per write, the same durability) in the same run.
//
//   build/bin/registry_bench
//
// Prints the time per call of each and the ratio registry / peer. Each run
// checks that every value it read is the one written.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/assembled_host.h"
#include "kernel/host.h"
#include "lang/language.h"
#include "qorhost/registry.h"

namespace {

constexpr int kValues = 500;
// 200000 reads over 500 values: each value is read 400 times by each side.
constexpr int kReads = 200000;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string name_of(int i) {
    return "value-" + std::to_string(i);
}
std::string data_of(int i) {
    // The factor makes each value's data different, so a read that returns another name's value is
    // noticed. Value 2 holds "data of value number 15838"; the largest product, 499 * 7919, fits
    // an int.
    return "data of value number " + std::to_string(i * 7919);
}

// std::exit doesn't destroy main's local objects, and main's own cleanup at the end isn't reached
// either.
[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "registry_bench: %s\n", what);
    std::exit(1);
}

// Owns the connection and its two statements for the whole run. The statements are prepared after
// the table is created, because preparing them looks the table up, and they are finalized before
// the connection is closed.
struct Peer {
    sqlite3 *db = nullptr;
    sqlite3_stmt *put = nullptr, *get = nullptr;
    explicit Peer(const std::string &file) {
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("peer open");
        // synchronous = FULL makes SQLite sync at each commit. WITHOUT ROWID keeps the rows in the
        // primary key's own tree, so a lookup by name takes one search.
        sqlite3_exec(
            db,
            "PRAGMA synchronous = FULL; CREATE TABLE v(name TEXT PRIMARY KEY, type INTEGER,"
            " data BLOB) WITHOUT ROWID;",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO v VALUES(?1, 3, ?2)", -1, &put, nullptr);
        sqlite3_prepare_v2(db, "SELECT type, data FROM v WHERE name = ?1", -1, &get, nullptr);
    }
    ~Peer() {
        sqlite3_finalize(put);
        sqlite3_finalize(get);
        sqlite3_close(db);
    }
    void write(const std::string &name, const std::string &data) {
        // Each write is a transaction of its own; IMMEDIATE takes the write lock at the start
        // instead of at the insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // SQLITE_STATIC means SQLite keeps the pointers without copying, so name and data must
        // live until the step is done. The next write binds new ones before it steps again.
        sqlite3_bind_text(put, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        if (sqlite3_step(put) != SQLITE_DONE) fail("peer write");
        sqlite3_reset(put);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Returns the number of bytes copied and adds no terminator. A missing name or a value larger
    // than the buffer ends the program.
    size_t read(const std::string &name, char *buffer, size_t size) {
        sqlite3_bind_text(get, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        if (sqlite3_step(get) != SQLITE_ROW) fail("peer read");
        size_t n = static_cast<size_t>(sqlite3_column_bytes(get, 1));
        if (n > size) fail("peer value too long");
        // The copy has to come before the reset, which invalidates the column's pointer.
        std::memcpy(buffer, sqlite3_column_blob(get, 1), n);
        sqlite3_reset(get);
        return n;
    }
};

}  // namespace

int main() {
    char pattern[] = "/tmp/qor-registry-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    std::FILE *sink = std::tmpfile();
    // Seconds per call: registry write, peer write, registry read, peer read.
    double times[4];
    {
        qor::kernel::HostSettings settings;
        settings.log_stream = sink;
        qor::cli::AssembledHost assembled(settings);
        qor::kernel::Host &host = assembled.host();
        std::string error;
        // Both registry paths are set before create_key, the first registry call, and point into
        // the temporary directory.
        assembled.language().options().set("REGUSER", (dir / "user.db").string(), error);
        assembled.language().options().set("REGSYSTEM", (dir / "system.db").string(), error);
        const qor_registry_routines *R = host.kernel().registry;
        qor_reg_key key = 0;
        double disposition = 0;
        if (R->create_key(nullptr, QOR_REG_ROOT_USER, "Bench", 5, &key, &disposition, 0) != QOR_OK)
            fail("create key");
        Peer peer((dir / "peer.db").string());

        auto start = Clock::now();
        for (int i = 0; i < kValues; ++i) {
            // Building the two strings is timed here and in the peer's loop alike, so it adds the
            // same work to both.
            std::string name = name_of(i), data = data_of(i);
            if (R->set_value(nullptr, key, name.data(), name.size(), QOR_REG_STRING, data.data(),
                             static_cast<uint32_t>(data.size()), 0) != QOR_OK)
                fail("registry write");
        }
        times[0] = seconds_since(start) / kValues;
        start = Clock::now();
        for (int i = 0; i < kValues; ++i) peer.write(name_of(i), data_of(i));
        times[1] = seconds_since(start) / kValues;

        std::string names[kValues], expected[kValues];
        // The strings are built before the clock starts, so the read loops time the lookup and the
        // comparison only.
        for (int i = 0; i < kValues; ++i) names[i] = name_of(i), expected[i] = data_of(i);
        char buffer[256];
        size_t checked = 0;
        start = Clock::now();
        for (int r = 0; r < kReads; ++r) {
            const int i = r % kValues;
            // Passed in as the buffer's size and used afterwards as the value's length, so it is
            // set again for each read.
            uint32_t length = sizeof buffer;
            int32_t type = 0;
            if (R->query_value(nullptr, key, names[i].data(), names[i].size(), &type, buffer,
                               &length, QOR_REG_VIEW_OVERLAY, 0) != QOR_OK ||
                type != QOR_REG_STRING || std::string_view(buffer, length) != expected[i])
                fail("registry read gave another value");
            ++checked;
        }
        times[2] = seconds_since(start) / kReads;
        start = Clock::now();
        for (int r = 0; r < kReads; ++r) {
            const int i = r % kValues;
            size_t n = peer.read(names[i], buffer, sizeof buffer);
            if (std::string_view(buffer, n) != expected[i]) fail("peer read gave another value");
            ++checked;
        }
        times[3] = seconds_since(start) / kReads;
        if (checked != 2u * kReads) fail("not every read ran");
        R->close_key(nullptr, key);
    }
    // The inner block has ended, so the host that was given sink as its log stream and the peer's
    // connection are gone before the stream is closed and the directory removed.
    std::fclose(sink);
    std::filesystem::remove_all(dir);
    // Seconds times 1e6 are microseconds. A ratio above 1 means the registry took longer: 120 us
    // against 100 us prints 1.20.
    std::printf("write (a transaction each): registry %.1f us, sqlite table %.1f us, ratio %.2f\n",
                times[0] * 1e6, times[1] * 1e6, times[0] / times[1]);
    std::printf("read (overlay view):        registry %.2f us, sqlite table %.2f us, ratio %.2f\n",
                times[2] * 1e6, times[3] * 1e6, times[2] / times[3]);
    return 0;
}

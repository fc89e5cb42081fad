// The registry value decoder: a value row forged straight into a store's
// database (any type number, any name, any bytes) is read back through the
// store and turned into Lua values the way the registry library does.
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_host.h"
#include "io/registry_values.h"
#include "qorhost/status.h"
#include "registry/registry_store.h"

namespace {

// Copies what it is given, so the value can still be used after the read returns. A second read
// overwrites the first.
class KeepingSink : public qor::registry::ValueSink {
  public:
    qor_status take(std::string_view name, int32_t type, std::string_view data) override {
        this->name.assign(name);
        this->type = type;
        this->data.assign(data);
        return QOR_OK;
    }
    std::string name, data;
    int32_t type = 0;
};

struct Setup {
    std::unique_ptr<qor::registry::RegistryStore> store;
    sqlite3 *forger = nullptr;
    sqlite3_stmt *insert = nullptr;
    lua_State *L = nullptr;
    Setup() {
        std::string file = qor::fuzz::FuzzHost::get(false).directory() + "/fuzz-registry.db";
        // The store comes first because the insert below is prepared against its vals table,
        // through a second connection to the same file.
        if (qor::registry::RegistryStore::open(file, true, store) != QOR_OK) std::abort();
        if (sqlite3_open(file.c_str(), &forger) != SQLITE_OK) std::abort();
        // SQLite then does not wait for the disk at each write, which suits a file that need not
        // survive a crash.
        sqlite3_exec(forger, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(forger,
                               "INSERT OR REPLACE INTO vals(key, folded, name, type, data) "
                               "VALUES(1, ?1, ?2, ?3, ?4)",
                               -1, &insert, nullptr) != SQLITE_OK)
            std::abort();
        L = luaL_newstate();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Setup setup;
    // The first eight bytes are the type number, so shorter input makes no row.
    if (size < 8) return 0;
    int64_t type;
    std::memcpy(&type, data, 8);
    std::string_view rest(reinterpret_cast<const char *>(data) + 8, size - 8);
    // After the type, "ab", a zero byte and "cd" give the name ab and the data cd. Without a zero
    // byte the whole rest is the name, and the data's null pointer is bound as NULL.
    size_t split = rest.find('\0');
    std::string_view name = rest.substr(0, split);
    std::string_view bytes =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(setup.insert);
    sqlite3_bind_text(setup.insert, 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(setup.insert, 2, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    // Bound with all 64 bits, though the sink receives the type as an int32_t.
    sqlite3_bind_int64(setup.insert, 3, type);
    sqlite3_bind_blob(setup.insert, 4, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(setup.insert) != SQLITE_DONE) return 0;
    KeepingSink sink;
    // The same row is read twice, by name and then as the first value of key 1.
    for (int pass = 0; pass < 2; ++pass) {
        qor_status status = pass == 0 ? setup.store->read_value(1, name, sink)
                                      : setup.store->read_value_at(1, 0, sink);
        if (status != QOR_OK) continue;
        qor::io::push_value_and_type(setup.L, sink.type, sink.data.data(),
                                     static_cast<uint32_t>(sink.data.size()));
        // Clears the Lua stack, which would otherwise grow with every input in the one state.
        lua_settop(setup.L, 0);
    }
    // Leaves the table empty, so that position 0 means the next input's own row.
    sqlite3_exec(setup.forger, "DELETE FROM vals;", nullptr, nullptr, nullptr);
    return 0;
}

// One root of the host registry, kept in an SQLite database file: a table
// of keys (each with its parent, its name as created and its folded path)
// and a table of values (key, folded name, name, type, data). Deleting a
// key deletes its subkeys and values with it.
//
// Changes run in IMMEDIATE transactions, so a crash or a second process
// never sees a half-made change; a busy file is waited for.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"
#include "registry/sqlite_statement.h"

namespace qor::registry {

// A subkey or value as a listing shows it.
struct Entry {
    std::string folded;   // folded name
    std::string name;     // as created
    int32_t type = 0;     // values only
    uint32_t length = 0;  // values only: bytes of data
};

// Receives one value while the database still holds it.
struct ValueSink {
    virtual ~ValueSink() = default;
    virtual qor_status take(std::string_view name, int32_t type, std::string_view data) = 0;
};

class RegistryStore {
  public:
    // Opens the file, creating it (owner-only) and its directory when
    // `create` is set; QOR_ERR_REG_STORE_UNAVAILABLE when it cannot.
    static qor_status open(const std::string &file, bool create,
                           std::unique_ptr<RegistryStore> &out);
    ~RegistryStore();

    const std::string &file() const { return file_; }
    // Whether the path still names the file this store has open (it may
    // have been removed or replaced since).
    bool still_at_path() const;

    // The key of a folded path ("" is the root); QOR_ERR_REG_KEY_NOT_FOUND.
    qor_status find_key(std::string_view folded_path, int64_t &id);
    // Creates the keys of `names` below the folded path `base` that are
    // missing; `created` tells whether the last one was new.
    qor_status create_keys(std::string_view base, const std::vector<std::string_view> &names,
                           bool &created);
    qor_status delete_key(std::string_view folded_path);

    qor_status subkeys(int64_t id, std::vector<Entry> &out);
    qor_status subkey_at(int64_t id, uint32_t index, Entry &out);
    qor_status values(int64_t id, std::vector<Entry> &out);

    // QOR_ERR_REG_VALUE_NOT_FOUND when the key has no such value.
    qor_status read_value(int64_t id, std::string_view folded, ValueSink &sink);
    qor_status read_value_at(int64_t id, uint32_t index, ValueSink &sink);
    // Writes a value of the key at a folded path: QOR_ERR_REG_KEY_DELETED
    // when that key is gone.
    qor_status write_value(std::string_view folded_path, std::string_view name, int32_t type,
                           const void *data, size_t length);
    qor_status delete_value(std::string_view folded_path, std::string_view folded_name);

    // Counts and largest lengths of a key's own subkeys and values.
    struct Stats {
        int64_t subkeys = 0, longest_subkey = 0, values = 0, longest_value = 0, longest_data = 0;
    };
    qor_status stats(int64_t id, Stats &out);

  private:
    RegistryStore(sqlite3 *db, std::string file) : db_(db), file_(std::move(file)) {}
    qor_status prepare();
    qor_status failure(int code) const;

    class Transaction;

    sqlite3 *db_;
    std::string file_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Statement find_key_, insert_key_, delete_key_, subkeys_, subkey_at_, values_, value_, value_at_,
        upsert_value_, delete_value_, stats_, begin_, commit_, rollback_;
};

}  // namespace qor::registry

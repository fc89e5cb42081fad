/*
 * Keeps one root's keys and values in an SQLite file, which open() creates on request, gives its
 * schema and prepares the statements for. Keys are found by their full folded path, and reads then
 * use the row id that find_key returns. Each change runs in a Transaction that takes the write
 * lock at its start and rolls back unless commit() is reached. Value data goes to a ValueSink
 * while its row is current, so the sink has to copy it. SQLite's locks and the version check let
 * several processes share the file.
 */
#include "registry/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "qorhost/registry.h"
#include "registry/key_path.h"

namespace qor::registry {

namespace {

// How long SQLite retries when another connection holds a lock before a step gives up with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;
// The row that the schema inserts with an empty path and no parent; the delete statement spares
// this id.
constexpr int64_t kRootId = 1;
// Must equal the user_version that kSchema sets at its end. A new database has version 0.
constexpr int kSchemaVersion = 1;

// keys.folded is the whole path of a key, so one unique column identifies it, while vals.folded is
// just the value's own name. Deleting a key takes its subkeys and values along through the
// cascades, which work only while foreign_keys is on for the connection.
constexpr const char kSchema[] =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL UNIQUE);"
    "CREATE INDEX keys_by_parent ON keys(parent, folded);"
    "CREATE TABLE vals("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " folded TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name, folded) VALUES(1, NULL, '', '');"
    "PRAGMA user_version = 1;";

// Makes every missing directory above `file`, owner-only.
bool make_directories(const std::string &file) {
    // The search starts at 1 to pass over a leading slash. For /a/b/c.db it makes /a and /a/b, and
    // leaves the last part to the caller.
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        std::string dir = file.substr(0, slash);
        // EEXIST is fine, also when another process makes the directory at the same moment.
        // Directories that exist keep their mode.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Creates an empty file readable and writable by its owner only.
bool create_owner_only(const std::string &file) {
    if (!make_directories(file)) return false;
    // Without O_EXCL or O_TRUNC, a file that another process has just made is opened and left as
    // it is. The mode applies only to a new file. SQLite takes an empty file as a new database.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Cuts a full folded path down to the key's own name, so that entries do not carry the path of
// their parent.
std::string_view last_name(std::string_view folded_path) {
    size_t at = folded_path.rfind(kSeparator);
    return at == std::string_view::npos ? folded_path : folded_path.substr(at + 1);
}

}  // namespace

// Must be declared before the statements used inside it: locals are destroyed in reverse order, so
// the rollback then runs after those uses have ended.
class RegistryStore::Transaction {
  public:
    explicit Transaction(RegistryStore &store) : store_(store) {
        // BEGIN IMMEDIATE takes the write lock now, so what a method reads before it writes cannot
        // be changed by another process in between.
        StatementUse begin(store_.begin_);
        status_ =
            begin.step() == SQLITE_DONE ? QOR_OK : store_.failure(sqlite3_errcode(store_.db_));
    }
    ~Transaction() {
        if (open()) {
            StatementUse rollback(store_.rollback_);
            rollback.step();
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    qor_status status() const { return status_; }
    qor_status commit() {
        // If COMMIT fails and leaves the transaction open, the destructor still rolls it back.
        StatementUse commit(store_.commit_);
        int rc = commit.step();
        return rc == SQLITE_DONE ? QOR_OK : store_.failure(rc);
    }

  private:
    // Autocommit is off just between BEGIN and the end of a transaction. Asking SQLite covers a
    // BEGIN that failed, a finished commit and a rollback that SQLite did by itself after an
    // error, so none of them gets a second ROLLBACK.
    bool open() const { return !sqlite3_get_autocommit(store_.db_); }
    RegistryStore &store_;
    qor_status status_;
};

qor_status RegistryStore::open(const std::string &file, bool create,
                               std::unique_ptr<RegistryStore> &out) {
    struct stat info;
    bool exists = ::stat(file.c_str(), &info) == 0;
    if (!exists && (!create || !create_owner_only(file))) return QOR_ERR_REG_STORE_UNAVAILABLE;
    sqlite3 *db = nullptr;
    // There is no SQLITE_OPEN_CREATE, so SQLite does not make the file itself, with a mode other
    // than the one create_owner_only sets.
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, and that one has to be
        // closed too.
        sqlite3_close(db);
        db = nullptr;
        rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return QOR_ERR_REG_STORE_UNAVAILABLE;
    }
    // From here the store owns the connection, so each early return closes it.
    std::unique_ptr<RegistryStore> store(new RegistryStore(db, file));
    // Asked again because the file may have been created just now. The device and inode are what
    // still_at_path() compares later.
    if (::stat(file.c_str(), &info) != 0) return QOR_ERR_REG_STORE_UNAVAILABLE;
    store->device_ = info.st_dev;
    store->inode_ = info.st_ino;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // foreign_keys holds for one connection and cannot be changed inside a transaction, so it is
    // set before BEGIN. Without it, deleting a key would leave its subkeys and values behind.
    if (sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return QOR_ERR_REG_STORE_UNAVAILABLE;
    // The schema is made once, by whichever process gets there first.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Stays -1 if the query gives no row, and so matches neither accepted version.
        int version = -1;
        sqlite3_exec(
            db, "PRAGMA user_version",
            [](void *v, int, char **values, char **) {
                *static_cast<int *>(v) = values[0] ? std::atoi(values[0]) : 0;
                return 0;
            },
            &version, nullptr);
        // If two processes open a new file, the first reads 0, makes the schema and commits. The
        // second waits at BEGIN, then reads 1 and has nothing to make. Any other version is
        // refused.
        bool ok =
            version == kSchemaVersion ||
            (version == 0 && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK);
        if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return QOR_ERR_REG_STORE_UNAVAILABLE;
        }
    } else {
        // A file that may only be read: it must hold the schema already.
        int version = -1;
        sqlite3_exec(
            db, "PRAGMA user_version",
            [](void *v, int, char **values, char **) {
                *static_cast<int *>(v) = values[0] ? std::atoi(values[0]) : 0;
                return 0;
            },
            &version, nullptr);
        if (version != kSchemaVersion) return QOR_ERR_REG_STORE_UNAVAILABLE;
    }
    // Comes after the schema step, as SQLite can prepare a statement only when its tables exist.
    if (store->prepare() != QOR_OK) return QOR_ERR_REG_STORE_UNAVAILABLE;
    out = std::move(store);
    return QOR_OK;
}

// Plain sqlite3_close would return SQLITE_BUSY here and leave the connection open.
RegistryStore::~RegistryStore() {
    // The statements are finalized after this body; the connection closes
    // once they are.
    sqlite3_close_v2(db_);
}

// A file renamed over the path has another inode, and a deleted one fails the stat; in both cases
// the open connection still refers to the old file.
bool RegistryStore::still_at_path() const {
    struct stat info;
    return ::stat(file_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

qor_status RegistryStore::prepare() {
    struct Text {
        Statement *statement;
        const char *sql;
    };
    // Both inserts keep the spelling first stored: a repeated key is ignored, and a repeated value
    // changes only type and data. The stats cast names to BLOB because length() of text counts
    // characters, while callers size buffers in bytes: "é" in UTF-8 is 1 character but 2 bytes.
    const Text texts[] = {
        {&find_key_, "SELECT id FROM keys WHERE folded = ?1"},
        {&insert_key_,
         "INSERT OR IGNORE INTO keys(parent, name, folded) "
         "VALUES((SELECT id FROM keys WHERE folded = ?1), ?2, ?3)"},
        {&delete_key_, "DELETE FROM keys WHERE folded = ?1 AND id <> 1"},
        {&subkeys_, "SELECT folded, name FROM keys WHERE parent = ?1 ORDER BY folded"},
        {&subkey_at_,
         "SELECT folded, name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2"},
        {&values_,
         "SELECT folded, name, type, length(data) FROM vals WHERE key = ?1 ORDER BY folded"},
        {&value_, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2"},
        {&value_at_,
         "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded LIMIT 1 OFFSET ?2"},
        {&upsert_value_,
         "INSERT INTO vals(key, folded, name, type, data) "
         "VALUES((SELECT id FROM keys WHERE folded = ?1), ?2, ?3, ?4, ?5) "
         "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"},
        {&delete_value_,
         "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE folded = ?1) "
         "AND folded = ?2"},
        {&stats_,
         "SELECT (SELECT count(*) FROM keys WHERE parent = ?1),"
         " (SELECT coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1),"
         " (SELECT count(*) FROM vals WHERE key = ?1),"
         " (SELECT coalesce(max(length(CAST(name AS BLOB))), 0) FROM vals WHERE key = ?1),"
         " (SELECT coalesce(max(length(data)), 0) FROM vals WHERE key = ?1)"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const Text &t : texts)
        if (t.statement->prepare(db_, t.sql) != SQLITE_OK) return QOR_ERR_REG_STORE_UNAVAILABLE;
    return QOR_OK;
}

qor_status RegistryStore::failure(int code) const {
    return QOR_ERR_REG_STORE_FAILED;
}

qor_status RegistryStore::find_key(std::string_view folded_path, int64_t &id) {
    // The root is answered without a query, since its id is fixed.
    if (folded_path.empty()) {
        id = kRootId;
        return QOR_OK;
    }
    StatementUse use(find_key_);
    int rc = use.text(1, folded_path).step();
    if (rc == SQLITE_ROW) {
        id = use.column_integer(0);
        return QOR_OK;
    }
    return rc == SQLITE_DONE ? QOR_ERR_REG_KEY_NOT_FOUND : failure(rc);
}

// The whole chain is made in one transaction, so a failure half way leaves none of the new keys. A
// missing base is reported as deleted and is not made again.
qor_status RegistryStore::create_keys(std::string_view base,
                                      const std::vector<std::string_view> &names, bool &created) {
    Transaction transaction(*this);
    if (transaction.status() != QOR_OK) return transaction.status();
    int64_t id = 0;
    if (qor_status s = find_key(base, id); s != QOR_OK)
        return s == QOR_ERR_REG_KEY_NOT_FOUND ? QOR_ERR_REG_KEY_DELETED : s;
    std::string parent(base), folded(base);
    created = false;
    for (std::string_view name : names) {
        append_folded(folded, name);
        StatementUse use(insert_key_);
        int rc = use.text(1, parent).text(2, name).text(3, folded).step();
        if (rc != SQLITE_DONE) return failure(rc);
        // The last name decides. For A, B with A present, the insert of A is ignored and gives
        // false, then B is added and gives true. Once one name is new, those below it are new as
        // well.
        created = sqlite3_changes(db_) > 0;
        parent = folded;
    }
    return transaction.commit();
}

qor_status RegistryStore::delete_key(std::string_view folded_path) {
    Transaction transaction(*this);
    if (transaction.status() != QOR_OK) return transaction.status();
    StatementUse use(delete_key_);
    int rc = use.text(1, folded_path).step();
    if (rc != SQLITE_DONE) return failure(rc);
    // The count leaves out rows removed by the cascade, so it is 0 only if no key matched the
    // path. The root gives 0 too, as the statement excludes it.
    if (sqlite3_changes(db_) == 0) return QOR_ERR_REG_KEY_NOT_FOUND;
    return transaction.commit();
}

qor_status RegistryStore::subkeys(int64_t id, std::vector<Entry> &out) {
    out.clear();
    StatementUse use(subkeys_);
    use.integer(1, id);
    int rc;
    // Both texts are copied into strings before the next step, which ends the life of SQLite's
    // column memory.
    while ((rc = use.step()) == SQLITE_ROW)
        out.push_back(
            {std::string(last_name(use.column_text(0))), std::string(use.column_text(1))});
    return rc == SQLITE_DONE ? QOR_OK : failure(rc);
}

// The index counts from 0 in folded order, the same order in which subkeys() lists the keys.
qor_status RegistryStore::subkey_at(int64_t id, uint32_t index, Entry &out) {
    StatementUse use(subkey_at_);
    int rc = use.integer(1, id).integer(2, index).step();
    if (rc == SQLITE_DONE) return QOR_REG_NO_MORE_KEYS;
    if (rc != SQLITE_ROW) return failure(rc);
    out.folded = last_name(use.column_text(0));
    out.name = use.column_text(1);
    return QOR_OK;
}

// Fetches the length of each value's data but not the data, so listing large values stays cheap.
qor_status RegistryStore::values(int64_t id, std::vector<Entry> &out) {
    out.clear();
    StatementUse use(values_);
    use.integer(1, id);
    int rc;
    while ((rc = use.step()) == SQLITE_ROW)
        out.push_back({std::string(use.column_text(0)), std::string(use.column_text(1)),
                       static_cast<int32_t>(use.column_integer(2)),
                       static_cast<uint32_t>(use.column_integer(3))});
    return rc == SQLITE_DONE ? QOR_OK : failure(rc);
}

qor_status RegistryStore::read_value(int64_t id, std::string_view folded, ValueSink &sink) {
    StatementUse use(value_);
    int rc = use.integer(1, id).text(2, folded).step();
    if (rc == SQLITE_DONE) return QOR_ERR_REG_VALUE_NOT_FOUND;
    if (rc != SQLITE_ROW) return failure(rc);
    std::string_view name = use.column_text(0);
    // Name and data are views into SQLite's row memory, so the sink must copy them before this
    // statement is used again.
    std::string_view data = use.column_blob(2);
    return sink.take(name, static_cast<int32_t>(use.column_integer(1)), data);
}

qor_status RegistryStore::read_value_at(int64_t id, uint32_t index, ValueSink &sink) {
    StatementUse use(value_at_);
    int rc = use.integer(1, id).integer(2, index).step();
    if (rc == SQLITE_DONE) return QOR_REG_NO_MORE_VALUES;
    if (rc != SQLITE_ROW) return failure(rc);
    std::string_view name = use.column_text(0);
    std::string_view data = use.column_blob(2);
    return sink.take(name, static_cast<int32_t>(use.column_integer(1)), data);
}

qor_status RegistryStore::write_value(std::string_view folded_path, std::string_view name,
                                      int32_t type, const void *data, size_t length) {
    Transaction transaction(*this);
    if (transaction.status() != QOR_OK) return transaction.status();
    int64_t id = 0;
    // Checked under the write lock, so the key cannot vanish before the insert, which looks it up
    // again by its path.
    if (qor_status s = find_key(folded_path, id); s != QOR_OK)
        return s == QOR_ERR_REG_KEY_NOT_FOUND ? QOR_ERR_REG_KEY_DELETED : s;
    std::string folded = folded_name(name);
    StatementUse use(upsert_value_);
    int rc = use.text(1, folded_path)
                 .text(2, folded)
                 .text(3, name)
                 .integer(4, type)
                 .blob(5, data, length)
                 .step();
    if (rc != SQLITE_DONE) return failure(rc);
    return transaction.commit();
}

qor_status RegistryStore::delete_value(std::string_view folded_path, std::string_view folded) {
    Transaction transaction(*this);
    if (transaction.status() != QOR_OK) return transaction.status();
    int64_t id = 0;
    // Looks for the key first so that a missing key and a missing value give different statuses;
    // the delete alone would report 0 rows for both.
    if (qor_status s = find_key(folded_path, id); s != QOR_OK) return s;
    StatementUse use(delete_value_);
    int rc = use.text(1, folded_path).text(2, folded).step();
    if (rc != SQLITE_DONE) return failure(rc);
    if (sqlite3_changes(db_) == 0) return QOR_ERR_REG_VALUE_NOT_FOUND;
    return transaction.commit();
}

// Takes all five figures in one statement, so they describe the same state of the file. A key with
// no subkeys or values still gives a row, with zeros.
qor_status RegistryStore::stats(int64_t id, Stats &out) {
    StatementUse use(stats_);
    int rc = use.integer(1, id).step();
    if (rc != SQLITE_ROW) return failure(rc);
    out.subkeys = use.column_integer(0);
    out.longest_subkey = use.column_integer(1);
    out.values = use.column_integer(2);
    out.longest_value = use.column_integer(3);
    out.longest_data = use.column_integer(4);
    return QOR_OK;
}

}  // namespace qor::registry

// A prepared SQLite statement kept for reuse, and one use of it that binds
// parameters and resets the statement however the use ends. Values always
// travel as bound parameters, never as SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace qor::registry {

class Statement {
  public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    int prepare(sqlite3 *db, const char *sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    }
    sqlite3_stmt *get() const { return statement_; }

  private:
    sqlite3_stmt *statement_ = nullptr;
};

class StatementUse {
  public:
    explicit StatementUse(const Statement &statement) : s_(statement.get()) {}
    ~StatementUse() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

    StatementUse &text(int index, std::string_view text) {
        sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        return *this;
    }
    StatementUse &blob(int index, const void *data, size_t size) {
        sqlite3_bind_blob(s_, index, size ? data : "", static_cast<int>(size), SQLITE_STATIC);
        return *this;
    }
    StatementUse &integer(int index, int64_t value) {
        sqlite3_bind_int64(s_, index, value);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(s_); }

    int64_t column_integer(int column) const { return sqlite3_column_int64(s_, column); }
    std::string_view column_text(int column) const {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s_, column));
        return {text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s_, column))};
    }
    std::string_view column_blob(int column) const {
        const char *data = static_cast<const char *>(sqlite3_column_blob(s_, column));
        return {data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s_, column))};
    }

  private:
    sqlite3_stmt *s_;
};

}  // namespace qor::registry

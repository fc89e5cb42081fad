/*
 * Opens one table as a member and reads, rewrites or replaces its rows over a connection of its
 * own. open_postgres_member checks the table, fills the header and gives the member a Backend,
 * which works by access mode. Input walks a cursor in a read-only transaction. Update walks the
 * same kind of cursor, changes rows by their ctid and commits at close. Output copies rows into a
 * new table, which close renames to the member's table. A failure before the commit therefore
 * leaves the stored table as it was.
 */
#include "pgengine/pg_member.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "data/names.h"
#include "data/session_link.h"
#include "data/status_texts.h"
#include "kernel/host.h"
#include "expr/missing.h"
#include "pgengine/pg_schema.h"
#include "qorhost/status.h"

namespace qor::pgengine {

namespace {

// Rows asked for in one FETCH; a shorter answer tells fetch that the cursor is at its end.
constexpr int kFetchRows = 2000;
// Bytes of COPY text gathered before they are sent, 65536.
constexpr size_t kCopyChunk = 1 << 16;
// One fixed name is enough: cursor names belong to a session, and each Backend has its own
// connection.
constexpr const char *kCursor = "qor_reader";

using data::Access;
using data::Member;

// A row has to pass every program; with none, every row is selected.
bool where_selects(const Member &m, const unsigned char *row) {
    for (const auto &program : m.where_programs)
        if (!program->test(row)) return false;
    return true;
}

// The select list that turns every column into what the host stores: numbers
// (dates as days and times as seconds since 1960) or text.
std::string select_list(const TableShape &shape, bool with_ctid) {
    // The order is a contract with decode and ctid_column, which find values by position: the
    // table's columns, then the missing-value column, then ctid.
    std::string list;
    for (const Column &col : shape.columns) {
        std::string q = quoted(col.name);
        if (!list.empty()) list += ", ";
        switch (col.kind) {
        case ColumnKind::number: list += q + "::float8"; break;
        // PostgreSQL has no direct cast from boolean to float8, hence the step through int.
        case ColumnKind::boolean: list += q + "::int::float8"; break;
        // Subtracting dates gives whole days: 1960-01-02 becomes 1.
        case ColumnKind::date: list += "(" + q + " - DATE '1960-01-01')::float8"; break;
        case ColumnKind::datetime:
            // The difference is an interval, and its epoch is its length in seconds: 1960-01-02
            // 00:00:00 becomes 86400.
            list += "EXTRACT(EPOCH FROM (" + q + "::timestamp - TIMESTAMP '1960-01-01'))::float8";
            break;
        case ColumnKind::time: list += "EXTRACT(EPOCH FROM " + q + ")::float8"; break;
        case ColumnKind::text: list += q + "::text"; break;
        }
    }
    if (shape.has_missing) list += (list.empty() ? "" : ", ") + quoted(kMissingColumn);
    // A row to rewrite is found again by where it is stored.
    if (with_ctid) list += (list.empty() ? "" : ", ") + std::string("ctid::text");
    // A table without columns still needs one item per row, so that its rows are counted and
    // delivered.
    return list.empty() ? "NULL" : list;
}

// SORTEDBY= of a new member: variable numbers, negative descending. A name
// the member lacks costs the sort information, never the observations.
void apply_sortedby(Member &m) {
    if (!m.options.sortedby) return;
    std::vector<int32_t> keys;
    for (const std::string &entry : *m.options.sortedby) {
        bool descending = !entry.empty() && entry[0] == '-';
        std::string_view name = descending ? std::string_view(entry).substr(1) : entry;
        int found = -1;
        for (size_t i = 0; i < m.visible.size(); ++i)
            if (data::same_name(m.visible_names[i], name)) found = m.visible[i];
        // The header is changed only after the loop, so leaving here keeps it untouched.
        if (found < 0) return;
        // Numbers start at 1 because a 0 could not carry the descending sign: the first variable
        // descending is -1, the third ascending is 3.
        keys.push_back(descending ? -(found + 1) : found + 1);
    }
    m.header.sort_keys = std::move(keys);
    m.header.sort_flags = m.header.sort_keys.empty() ? 0 : QOR_SORT_WEAK;
    m.header.sort_sequence = m.header.sort_keys.empty() ? "" : "ASCII";
}

// Holds the connection for as long as the member is open. Destroying it ends the session, and the
// server then rolls back whatever was not committed; the failure paths depend on this.
class Backend final : public data::MemberBackend {
public:
    Backend(std::unique_ptr<Connection> connection, std::string schema, std::string table,
            bool existed)
        : c_(std::move(connection)), schema_(std::move(schema)), table_(std::move(table)),
          existed_(existed) {}

    const char *engine_name() const override { return "POSTGRES"; }

    // Reading.
    // Input reads in a read-only transaction; update mode reads and
    // rewrites in one that commits at close.
    qor_status start_reading(Member &m, const TableShape &shape) {
        shape_ = shape;
        // Set before declare_cursor, which adds ctid to the select list only in update mode.
        updating_ = m.access == Access::update;
        Result count;
        // Repeatable read gives the count, the cursor and every later pass the same snapshot, so
        // other sessions' commits do not show between passes.
        qor_status status = c_->exec(updating_ ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                               : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (status == QOR_OK)
            status = c_->exec(("SELECT count(*) FROM " + table_of(schema_, table_)).c_str(),
                              PGRES_TUPLES_OK, &count);
        if (status != QOR_OK) return status;
        // Counts all stored rows, before any WHERE or observation limits.
        m.header.records = std::strtoull(PQgetvalue(count.get(), 0, 0), nullptr, 10);
        return declare_cursor();
    }

    // Delivers the next row that passes the WHERE programs and lies within first_obs and last_obs,
    // which count selected rows, not stored ones. With limits 3 and 5, selected rows 1 and 2 are
    // decoded and skipped, 3 to 5 are returned, and the next call answers end of data.
    qor_status read_next(Member &m, qor_observation_request *request) override {
        if (m.access == Access::output) return QOR_ERR_WRONG_MODE;
        m.read_from = true;
        for (;;) {
            // Tested before fetching, so nothing is asked of the server once the limit is reached.
            if (m.live_seen >= m.last_obs) break;
            if (row_ >= rows_) {
                if (done_) break;
                qor_status status = fetch();
                if (status != QOR_OK) return status;
                // Happens when the row count is a multiple of the batch size: 4000 rows come as
                // two full batches, and only the third fetch shows the end.
                if (rows_ == 0) break;
            }
            decode(m, row_++);
            ++index_;
            // Copied, because the row may be rewritten or deleted later; row_ has already moved
            // on, hence the minus one.
            if (updating_) current_ctid_ = PQgetvalue(batch_, row_ - 1, ctid_column());
            m.puts_pending = false;
            if (!where_selects(m, m.buffer())) continue;
            ++m.live_seen;
            if (m.live_seen < m.first_obs) continue;
            // Position in the table's scan from 0, counting rows the WHERE rejected. If the fourth
            // stored row is the first selected, current is 3 and the request is told position 4.
            m.current = static_cast<int64_t>(index_ - 1);
            ++m.pass_reads;
            if (request) {
                request->record = m.buffer();
                request->position = m.current + 1;
            }
            return QOR_OK;
        }
        // Without a current row, update_current and delete_current answer QOR_ERR_NO_CURRENT after
        // the end.
        m.current = -1;
        if (request) request->record = nullptr;
        return QOR_END_OF_DATA;
    }

    qor_status rewind(Member &m, qor_observation_request *request) override {
        if (m.access == Access::output) return QOR_ERR_WRONG_MODE;
        m.live_seen = 0;
        // Keeps the longest pass, which close reports as the observations read.
        if (m.pass_reads > m.most_reads) m.most_reads = m.pass_reads;
        m.pass_reads = 0;
        m.current = -1;
        if (request) {
            request->record = nullptr;
            request->position = 0;
        }
        // The cursor is still at its start, so it can be used as it is.
        if (index_ == 0 && batch_ == nullptr) return QOR_OK;  // nothing read yet
        // The name has to be free before it is declared again. In update mode the new cursor also
        // sees the changes this transaction has made.
        qor_status status = c_->exec((std::string("CLOSE ") + kCursor).c_str());
        return status == QOR_OK ? declare_cursor() : status;
    }

    qor_status update_current(Member &m) override {
        if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
        if (m.current < 0) return QOR_ERR_NO_CURRENT;
        if (updating_) return rewrite(m, false);
        // Only the observation not yet sent can change.
        std::memcpy(pending_.data(), m.record.data(), pending_.size());
        m.puts_pending = false;
        return QOR_OK;
    }

    qor_status delete_current(Member &m) override {
        if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
        if (updating_) {
            if (m.failed) return QOR_ERR_IO;
            if (m.current < 0) return QOR_ERR_NO_CURRENT;
            qor_status status =
                c_->exec("DELETE FROM " + table_of(schema_, table_) + " WHERE ctid = $1::tid",
                         {current_ctid_.c_str()}, PGRES_COMMAND_OK);
            if (status != QOR_OK) return fail(m, status);
            // The count in header.records stays; live observations are records minus deleted.
            ++m.header.deleted;
            m.current = -1;
            return QOR_OK;
        }
        // While writing, only the held-back observation can be deleted: it is dropped and never
        // sent.
        if (m.current < 0 || !has_pending_) return QOR_ERR_NO_CURRENT;
        has_pending_ = false;
        ++m.header.deleted;
        m.current = -1;
        return QOR_OK;
    }

    // Writing.
    qor_status create(Member &m) override {
        // Rows go to a separate table until close, so the old one stays in place; the process id
        // keeps writers in different processes on one server host from choosing the same name.
        new_table_ = "qor$new$" + std::to_string(::getpid()) + "$" + table_;
        std::string columns;
        for (const data::VariableDef &v : m.header.variables) {
            columns += quoted(v.name) + (v.type == QOR_TYPE_CHARACTER
                                             ? " varchar(" + std::to_string(v.length) + "), "
                                             : " double precision, ");
        }
        // Comes last in the list and is always there, so the comma after each variable above is
        // right even when there are no variables.
        columns += quoted(kMissingColumn) + " text";
        // Creating the table inside the transaction means an abandoned write leaves no table
        // behind.
        qor_status status = c_->exec("BEGIN");
        if (status == QOR_OK)
            status = c_->exec(("CREATE TABLE " + table_of(schema_, new_table_) + " (" + columns +
                               ")").c_str());
        if (status == QOR_OK)
            status = c_->exec(("COPY " + table_of(schema_, new_table_) + " FROM STDIN").c_str(),
                              PGRES_COPY_IN);
        if (status != QOR_OK) return fail(m, status);
        // From here to the end of the COPY the connection takes row data only, no other
        // statements.
        copying_ = true;
        pending_.assign(m.record.size(), 0);
        return QOR_OK;
    }

    // Update mode inserts the row at once. Output mode sends the observation before this one and
    // holds the new one in pending_, where update_current and delete_current can still reach it.
    qor_status append(Member &m, qor_observation_request *request) override {
        if (m.access == Access::input) return QOR_ERR_WRONG_MODE;
        if (m.failed) return QOR_ERR_IO;
        if (updating_) {
            // With no values put since the last row, the buffer would still hold that row and be
            // added again.
            if (!m.puts_pending) data::clear_buffer(m);
            qor_status status = rewrite(m, true);
            if (status != QOR_OK) return status;
            // rewrite has left current_ctid_ at the new row, so it can be updated next. With 10
            // records before, current becomes 10 and the position 11.
            m.current = static_cast<int64_t>(m.header.records++);
            if (request) {
                request->record = m.buffer();
                request->position = m.current + 1;
            }
            return QOR_OK;
        }
        qor_status status = data::fix_layout(m);
        if (status != QOR_OK) return fail(m, status);
        if (!m.puts_pending) data::clear_buffer(m);
        // Has to come before the copy below, which overwrites pending_.
        status = send_pending(m);
        if (status != QOR_OK) return status;
        std::memcpy(pending_.data(), m.record.data(), pending_.size());
        has_pending_ = true;
        m.puts_pending = false;
        m.current = static_cast<int64_t>(m.header.records++);
        if (request) {
            request->record = m.buffer();
            request->position = m.current + 1;
        }
        return QOR_OK;
    }

    qor_status close(Member &m) override {
        if (updating_) return finish_update(m);
        if (m.access == Access::input) {
            // Ending the connection ends its transaction.
            data::SessionLink *link = data::session_link();
            if (link && m.read_from && !m.failed) {
                data::MemberActivity activity;
                std::string name = m.libref + "." + m.name;
                activity.data_set = name;
                // The last pass may not have been rewound, so it is compared with the longest one
                // before it.
                activity.observations = m.pass_reads > m.most_reads ? m.pass_reads : m.most_reads;
                link->member_read(activity);
            }
            return QOR_OK;
        }
        // The order is fixed: the held-back observation joins the COPY, the COPY ends, and only
        // then can swap_in run its statements. Any failure skips the steps after it.
        qor_status status = m.failed ? QOR_ERR_IO : data::fix_layout(m);
        if (status == QOR_OK && !m.failed) status = send_pending(m);
        if (status == QOR_OK && !m.failed) status = finish_copy(m);
        // Done before swap_in, which stores the header along with the table.
        if (status == QOR_OK && !m.failed) apply_sortedby(m);
        if (status == QOR_OK && !m.failed) status = swap_in(m);
        if (status != QOR_OK || m.failed) {
            // An error text instead of null makes the server fail the COPY; the new table goes
            // when the connection ends.
            if (copying_) PQputCopyEnd(c_->raw(), "the write was abandoned");
            return status != QOR_OK ? status : QOR_ERR_IO;
        }
        if (data::SessionLink *link = data::session_link()) {
            data::MemberActivity activity;
            std::string name = m.libref + "." + m.name;
            activity.data_set = name;
            activity.observations = static_cast<int64_t>(m.header.records - m.header.deleted);
            activity.variables = static_cast<int32_t>(m.header.variables.size());
            activity.created = true;
            link->member_written(activity);
        }
        return QOR_OK;
    }

    ~Backend() override {
        if (batch_) PQclear(batch_);
    }

private:
    int ctid_column() const {
        // With three columns and a missing-value column, 0 to 2 are the columns, 3 is the
        // missing-value column and ctid is 4.
        return static_cast<int>(shape_.columns.size()) + (shape_.has_missing ? 1 : 0);
    }

    // Update mode: the buffer rewrites the current row, or is added as a new one.
    qor_status rewrite(Member &m, bool insert) {
        if (m.failed) return QOR_ERR_IO;
        // `texts` and `nulls` run in parallel, one entry for each parameter in the order of the
        // placeholders.
        std::vector<std::string> texts;
        std::vector<bool> nulls;
        std::string specials;
        const unsigned char *record = m.buffer();
        for (size_t i = 0; i < m.header.variables.size(); ++i) {
            const data::VariableDef &v = m.header.variables[i];
            const unsigned char *at = record + v.offset;
            if (v.type == QOR_TYPE_CHARACTER) {
                // Trailing blanks are padding and are not stored; decode puts them back. An
                // all-blank value becomes an empty string, not NULL.
                size_t n = static_cast<size_t>(v.length);
                while (n > 0 && at[n - 1] == ' ') --n;
                texts.emplace_back(reinterpret_cast<const char *>(at), n);
                nulls.push_back(false);
                continue;
            }
            double value;
            std::memcpy(&value, at, 8);
            if (expr::is_missing(value)) {
                // The column itself gets NULL and the letter goes to the missing-value column with
                // the variable's number: letter A in variable 3 and B in variable 5 give "3A 5B".
                // An ordinary missing value adds nothing.
                if (char letter = expr::missing_letter(value))
                    specials += (specials.empty() ? "" : " ") + std::to_string(i + 1) + letter;
                texts.emplace_back();
                nulls.push_back(true);
                continue;
            }
            char digits[32];
            // Writes the shortest digits that read back as the same double, whatever the locale.
            std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
            texts.emplace_back(digits, written.ptr);
            nulls.push_back(false);
        }
        std::string columns, values, sets;
        for (size_t i = 0; i < m.header.variables.size(); ++i) {
            std::string q = quoted(m.header.variables[i].name), p = "$" + std::to_string(i + 1);
            columns += (i ? ", " : "") + q;
            values += (i ? ", " : "") + p;
            sets += (i ? ", " : "") + q + " = " + p;
        }
        // The next free placeholder. With three variables the missing-value column takes $4 and
        // ctid $5; without that column ctid takes $4.
        size_t next = m.header.variables.size() + 1;
        if (shape_.has_missing) {
            std::string q = quoted(kMissingColumn), p = "$" + std::to_string(next++);
            columns += (columns.empty() ? "" : ", ") + q;
            values += (values.empty() ? "" : ", ") + p;
            sets += (sets.empty() ? "" : ", ") + q + " = " + p;
            texts.push_back(specials);
            nulls.push_back(specials.empty());
        }
        std::vector<const char *> params;
        // Collected only now that `texts` is complete, since a growing vector would move the
        // strings these pointers refer to.
        for (size_t i = 0; i < texts.size(); ++i) params.push_back(nulls[i] ? nullptr : texts[i].c_str());
        std::string sql;
        if (insert) {
            sql = "INSERT INTO " + table_of(schema_, table_) +
                  (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")") +
                  " RETURNING ctid::text";
        } else {
            // A table without columns has nothing to set, and an UPDATE with an empty SET list is
            // not valid SQL.
            if (sets.empty()) return QOR_OK;
            params.push_back(current_ctid_.c_str());
            sql = "UPDATE " + table_of(schema_, table_) + " SET " + sets + " WHERE ctid = $" +
                  std::to_string(next) + "::tid RETURNING ctid::text";
        }
        Result r;
        qor_status status = c_->exec(sql, params, PGRES_TUPLES_OK, &r);
        if (status != QOR_OK) return fail(m, status);
        // A rewritten row is stored anew: a second rewrite finds it where it is now.
        if (PQntuples(r.get()) > 0) current_ctid_ = PQgetvalue(r.get(), 0, 0);
        m.puts_pending = false;
        return QOR_OK;
    }

    // Update mode at close: the changes and the time of the change, in one commit.
    qor_status finish_update(Member &m) {
        if (m.failed) return QOR_ERR_IO;  // ending the connection rolls the changes back
        std::string modified = std::to_string(data::now_datetime());
        // Part of the same transaction as the row changes, so the new time is never stored without
        // them.
        qor_status status = c_->exec("UPDATE " + table_of(schema_, kMembersTable) +
                                         " SET modified = $2 WHERE member = $1",
                                     {table_.c_str(), modified.c_str()}, PGRES_COMMAND_OK);
        if (status == QOR_OK) status = c_->exec("COMMIT");
        if (status != QOR_OK) return fail(m, status);
        if (data::SessionLink *link = data::session_link()) {
            data::MemberActivity activity;
            std::string name = m.libref + "." + m.name;
            activity.data_set = name;
            activity.observations = static_cast<int64_t>(m.header.records - m.header.deleted);
            activity.variables = static_cast<int32_t>(m.header.variables.size());
            activity.created = false;
            link->member_written(activity);
        }
        return QOR_OK;
    }

    // Starts a pass from the first row: drops the old batch, resets the counters and declares the
    // cursor, which needs the transaction that start_reading opened.
    qor_status declare_cursor() {
        if (batch_) PQclear(batch_);
        batch_ = nullptr;
        rows_ = row_ = 0;
        index_ = 0;
        done_ = false;
        std::string sql = std::string("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR SELECT " +
                          select_list(shape_, updating_) + " FROM " + table_of(schema_, table_);
        return c_->exec(sql.c_str());
    }

    qor_status fetch() {
        if (batch_) PQclear(batch_);
        batch_ = nullptr;
        rows_ = row_ = 0;
        std::string sql = "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + kCursor;
        Result r;
        qor_status status = c_->exec(sql.c_str(), PGRES_TUPLES_OK, &r);
        if (status != QOR_OK) return status;
        // batch_ is a plain pointer from here on, freed by the next fetch, by declare_cursor or by
        // the destructor.
        batch_ = r.release();
        rows_ = PQntuples(batch_);
        if (rows_ < kFetchRows) done_ = true;
        return QOR_OK;
    }

    // Fills the member's buffer from one row of the batch. Column i belongs to header variable i,
    // so the header has to list the variables in the order of the shape.
    void decode(Member &m, int row) {
        const int columns = static_cast<int>(shape_.columns.size());
        for (int i = 0; i < columns; ++i) {
            const data::VariableDef &v = m.header.variables[static_cast<size_t>(i)];
            unsigned char *at = m.buffer() + v.offset;
            bool null = PQgetisnull(batch_, row, i);
            // libpq gives an empty string for NULL, not a null pointer, so the copy of 0 bytes
            // below is valid.
            const char *text = PQgetvalue(batch_, row, i);
            if (v.type == QOR_TYPE_CHARACTER) {
                size_t n = null ? 0 : static_cast<size_t>(PQgetlength(batch_, row, i));
                size_t width = static_cast<size_t>(v.length);
                // Longer text is cut to the variable's width and shorter text padded: "ab" in
                // width 4 is stored with two blanks after it.
                if (n > width) n = width;
                std::memcpy(at, text, n);
                std::memset(at + n, ' ', width - n);
            } else {
                double value = null ? expr::ordinary_missing() : std::strtod(text, nullptr);
                // Copied bytewise because the offset in the buffer need not be aligned for a
                // double.
                std::memcpy(at, &value, 8);
            }
        }
        if (shape_.has_missing && !PQgetisnull(batch_, row, columns)) {
            // "number letter" pairs: the special missing values of the row.
            const char *p = PQgetvalue(batch_, row, columns);
            // For "3A 5B" strtol reads 3 and stops at A, variable 3 gets that missing value, the
            // blank is skipped, and 5 and B follow. This runs after the loop above, which has
            // already set those variables to ordinary missing.
            while (*p) {
                char *end = nullptr;
                long number = std::strtol(p, &end, 10);
                // Text with no number, or a number without a letter, ends the list; pairs read
                // before it stand.
                if (end == p || !*end) break;
                char letter = *end;
                // The number comes from the table's text, so it is checked before it is used as an
                // index.
                if (number >= 1 && number <= columns) {
                    const data::VariableDef &v = m.header.variables[static_cast<size_t>(number - 1)];
                    if (v.type != QOR_TYPE_CHARACTER) {
                        double value = expr::special_missing(letter);
                        std::memcpy(m.buffer() + v.offset, &value, 8);
                    }
                }
                p = end + 1;
                while (*p == ' ') ++p;
            }
        }
    }

    // The observation appended last goes to the server once nothing can change it.
    qor_status send_pending(Member &m) {
        if (!has_pending_) return QOR_OK;
        has_pending_ = false;
        // pending_ copies the whole record, which has one byte ahead of the values; variable
        // offsets count from the byte after it.
        const unsigned char *record = pending_.data() + 1;
        std::string specials;
        for (size_t i = 0; i < m.header.variables.size(); ++i) {
            const data::VariableDef &v = m.header.variables[i];
            const unsigned char *at = record + v.offset;
            if (i) line_ += '\t';
            if (v.type == QOR_TYPE_CHARACTER) {
                size_t n = static_cast<size_t>(v.length);
                while (n > 0 && at[n - 1] == ' ') --n;
                for (size_t k = 0; k < n; ++k) {
                    char ch = static_cast<char>(at[k]);
                    // A raw tab or line end would split the field or row in COPY's text format,
                    // and a raw backslash would start an escape.
                    switch (ch) {
                    case '\\': line_ += "\\\\"; break;
                    case '\t': line_ += "\\t"; break;
                    case '\n': line_ += "\\n"; break;
                    case '\r': line_ += "\\r"; break;
                    default: line_ += ch;
                    }
                }
                continue;
            }
            double value;
            std::memcpy(&value, at, 8);
            if (expr::is_missing(value)) {
                // COPY's mark for NULL. A backslash in character data is doubled above, so no text
                // can be mistaken for it.
                line_ += "\\N";
                if (char letter = expr::missing_letter(value)) {
                    if (!specials.empty()) specials += ' ';
                    specials += std::to_string(i + 1);
                    specials += letter;
                }
                continue;
            }
            char digits[32];
            std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
            line_.append(digits, written.ptr);
        }
        // Separates the missing-value column, which needs no tab when it is the only field. The
        // number 5 followed by a missing value with letter A gives the fields 5, \N and 2A.
        if (!m.header.variables.empty()) line_ += '\t';
        line_ += specials.empty() ? "\\N" : specials;
        line_ += '\n';
        // Shorter text stays in line_ until a later observation fills the chunk or finish_copy
        // sends the rest.
        if (line_.size() >= kCopyChunk) return flush_copy(m);
        return QOR_OK;
    }

    qor_status flush_copy(Member &m) {
        if (line_.empty()) return QOR_OK;
        if (PQputCopyData(c_->raw(), line_.data(), static_cast<int>(line_.size())) != 1)
            return fail(m, c_->fail_connection());
        line_.clear();
        return QOR_OK;
    }

    qor_status finish_copy(Member &m) {
        qor_status status = flush_copy(m);
        if (status != QOR_OK) return status;
        // Cleared first, so that if ending the COPY fails, close does not try to end it again.
        copying_ = false;
        if (PQputCopyEnd(c_->raw(), nullptr) != 1) return fail(m, c_->fail_connection());
        // The first result is the outcome of the COPY. The rest are read until null, because libpq
        // takes no new command before that.
        Result r(PQgetResult(c_->raw()));
        while (PGresult *more = PQgetResult(c_->raw())) PQclear(more);
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) return fail(m, c_->fail(r.get()));
        return QOR_OK;
    }

    // The new table takes the member's name and attributes, in the write's transaction.
    qor_status swap_in(Member &m) {
        m.header.modified = data::now_datetime();
        // Dropping the old table has to wait for sessions that still use it; after 60 seconds the
        // write fails instead of waiting on. SET LOCAL lasts only for this transaction.
        qor_status status = c_->exec("SET LOCAL lock_timeout = '60s'");
        if (status == QOR_OK)
            status = c_->exec(("DROP TABLE IF EXISTS " + table_of(schema_, table_)).c_str());
        if (status == QOR_OK)
            status = c_->exec(("ALTER TABLE " + table_of(schema_, new_table_) + " RENAME TO " +
                               quoted(table_)).c_str());
        // Runs after the rename, so the attributes are stored under the member's table name.
        if (status == QOR_OK) status = write_attributes(*c_, schema_, table_, m.header);
        if (status == QOR_OK) status = c_->exec("COMMIT");
        return status == QOR_OK ? status : fail(m, status);
    }

    // The first failure of a write is told once, with the server's words.
    qor_status fail(Member &m, qor_status status) {
        // Later failures only pass their status on. The flag also makes further appends and
        // rewrites refuse and keeps close from committing.
        if (m.failed) return status;
        m.failed = true;
        if (kernel::Host::exists())
            kernel::Host::current().log().error(
                "The member " + m.libref + "." + m.name + " could not be written: " +
                c_->last_error() + " " +
                (existed_ ? "It stays as it was before it was opened." : "It was not created."));
        return status;
    }

    std::unique_ptr<Connection> c_;
    std::string schema_, table_, new_table_;
    TableShape shape_;
    // Owned here; null until the first fetch of a pass.
    PGresult *batch_ = nullptr;
    // rows_ is the size of the batch and row_ the next row to decode; when they are equal,
    // read_next has to fetch.
    int rows_ = 0, row_ = 0;
    // Rows decoded since the cursor was declared, selected or not.
    uint64_t index_ = 0;
    bool done_ = false;
    bool copying_ = false;
    // True while pending_ holds an observation the COPY has not been given.
    bool has_pending_ = false;
    bool updating_ = false;
    std::string current_ctid_;
    bool existed_;  // the table was there when the member was opened
    std::vector<unsigned char> pending_;
    // Encoded rows waiting to be sent, each ending in a newline.
    std::string line_;
};

}  // namespace

qor_status open_postgres_member(const PostgresLibrary &library, qor_open_request &request,
                                std::string_view libref, std::string_view member,
                                data::Member *&out) {
    // Stays null on every failure. Likewise request.options is freed and cleared only on success;
    // until then it is left as the caller passed it.
    out = nullptr;
    const LibrarySettings &s = library.settings();
    std::string name = std::string(libref) + "." + std::string(member);
    auto m = std::make_unique<Member>();
    m->libref = std::string(libref);
    m->name = std::string(member);
    m->mode_word = request.mode;
    switch (request.mode & QOR_OPEN_ACCESS_MASK) {
    case 1: m->access = Access::input; break;
    case 2: m->access = Access::output; break;
    case 8:
        m->access = Access::update;
        m->versioned = (request.mode & QOR_OPEN_VERSIONED_BIT) != 0;
        break;
    default: return QOR_ERR_OPEN_MODE;
    }
    if (request.options) m->options = *request.options;
    std::unique_ptr<Connection> connection;
    qor_status status = library.connect_member(connection);
    if (status != QOR_OK) return status;
    std::string table = data::lower(member);
    TableShape shape;
    status = describe_table(*connection, s.schema, table, shape);
    if (status != QOR_OK) return status;
    if (m->access != Access::output && !shape.exists)
        return data::named(QOR_ERR_MEMBER_NOT_FOUND,
                           data::open_failure_text(QOR_ERR_MEMBER_NOT_FOUND, name));
    // Covers update and output alike, so a table the engine did not make is neither changed nor
    // replaced.
    if (m->access != Access::input && shape.exists && !shape.ours)
        return data::named(QOR_ERR_WRONG_MODE,
                           "The table " + s.schema + "." + table + " of library " +
                               std::string(libref) +
                               " was not made by this engine: it opens for reading only.");
    if (m->access != Access::output) {
        status = read_header(*connection, s.schema, table, shape, m->header);
    } else {
        m->header.created = m->header.modified = data::now_datetime();
        m->flags |= QOR_MEMBER_NO_READ;
    }
    if (status != QOR_OK) return status;
    // The connection moves into the Backend here, so everything that uses it directly has to come
    // before this line.
    auto backend = std::make_unique<Backend>(std::move(connection), s.schema, table, shape.exists);
    // Kept because start_reading belongs to Backend, while the member holds only the base class.
    Backend &b = *backend;
    m->backend = std::move(backend);
    if (m->options.label && m->access != Access::input) m->header.label = *m->options.label;
    if (m->options.type && m->access != Access::input) m->header.type = *m->options.type;
    if (m->access == Access::input && data::session_link()) {
        m->first_obs = data::session_link()->first_observation();
        m->last_obs = data::session_link()->last_observation();
    }
    // The member's own options come after the session's limits and override them.
    if (m->options.firstobs) m->first_obs = *m->options.firstobs;
    if (m->options.obs) m->last_obs = *m->options.obs;
    data::rebuild_view(*m);
    // The extra byte is the one ahead of the values that send_pending steps over.
    m->record.assign(m->header.record_length + 1, 0);
    data::clear_buffer(*m);
    if (m->access != Access::output) status = b.start_reading(*m, shape);
    if (status == QOR_OK && m->options.where && m->access != Access::output) {
        std::unique_ptr<data::WhereClause> clause;
        status = data::compile_where(*m->options.where, clause);
        if (status == QOR_OK) status = data::apply_where(*m, std::move(clause), true);
    }
    if (status != QOR_OK) {
        // Set before close, so that close does not commit an update or report activity to the
        // session; the status returned stays that of the first failure.
        m->failed = true;
        m->backend->close(*m);
        return status;
    }
    m->ops = data::member_ops();
    delete request.options;
    request.options = nullptr;
    // The caller owns the member from here on.
    out = m.release();
    return QOR_OK;
}

}  // namespace qor::pgengine

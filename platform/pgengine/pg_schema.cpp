/*
 * Translates between PostgreSQL's catalog and the member header used by the rest of the program.
 * describe_table reads a table's columns into a TableShape, and read_header turns that shape into
 * a MemberHeader, so the first must run before the second and for the same table. What a
 * PostgreSQL column cannot hold, such as labels, formats and sort order, is kept in two side
 * tables in the same schema, keyed by member name. write_attributes fills them, forget_attributes
 * clears them, and read_header lays their contents over what the catalog gave.
 */
#include "pgengine/pg_schema.h"

#include <cstdlib>
#include <string_view>

#include "data/names.h"
#include "qorhost/status.h"

namespace qor::pgengine {

namespace {

// Compares the catalog's internal type names, so an integer column arrives as "int4". A type not
// listed, such as uuid or interval, falls through to text.
ColumnKind kind_of(std::string_view type) {
    if (type == "bool") return ColumnKind::boolean;
    if (type == "date") return ColumnKind::date;
    if (type == "timestamp" || type == "timestamptz") return ColumnKind::datetime;
    if (type == "time") return ColumnKind::time;
    for (std::string_view n : {"int2", "int4", "int8", "float4", "float8", "numeric", "oid"})
        if (type == n) return ColumnKind::number;
    return ColumnKind::text;
}

// A null and an empty string give the same result, so callers cannot tell them apart.
std::string text_of(const PGresult *r, int row, int column) {
    return PQgetisnull(r, row, column) ? std::string() : std::string(PQgetvalue(r, row, column));
}

// Null gives 0. measure_texts depends on this, because max() over no rows is null.
int number_of(const PGresult *r, int row, int column) {
    return PQgetisnull(r, row, column) ? 0 : std::atoi(PQgetvalue(r, row, column));
}

// The return value tells whether the query ran; the answer is in exists, which is left untouched
// on failure. pg_class also lists views, indexes and sequences, so one of those with the same name
// counts as existing.
bool table_exists(Connection &c, const std::string &schema, const char *table, bool &exists) {
    Result r;
    if (c.exec("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
               "c.relnamespace WHERE n.nspname = $1 AND c.relname = $2",
               {schema.c_str(), table}, PGRES_TUPLES_OK, &r) != QOR_OK)
        return false;
    exists = PQntuples(r.get()) > 0;
    return true;
}

// The longest text of the columns that declare no length, from the data.
qor_status measure_texts(Connection &c, const std::string &schema, const std::string &table,
                         TableShape &shape) {
    // One statement measures all the unsized text columns, so the table is scanned once however
    // many there are. Two such columns give two max(...) items separated by a comma.
    std::string sql = "SELECT ";
    int measured = 0;
    for (const Column &col : shape.columns) {
        if (col.kind != ColumnKind::text || col.length > 0) continue;
        sql += (measured++ ? ", " : "") + std::string("max(octet_length(") + quoted(col.name) +
               "::text))";
    }
    // With nothing to measure the scan is skipped, and the select list would be empty anyway.
    if (measured == 0) return QOR_OK;
    sql += " FROM " + table_of(schema, table);
    Result r;
    qor_status status = c.exec(sql.c_str(), PGRES_TUPLES_OK, &r);
    if (status != QOR_OK) return status;
    int at = 0;
    for (Column &col : shape.columns) {
        // This test must stay the same as the one that built the query, since the counter pairs
        // each result column with its shape column purely by order.
        if (col.kind != ColumnKind::text || col.length > 0) continue;
        int longest = number_of(r.get(), 0, at++);
        // Keeps the length between 1 and the maximum. An empty table, or a column of nulls or
        // empty strings, measures 0 and gets 1.
        col.length = longest < 1 ? 1 : (longest > data::kMaxTextLength ? data::kMaxTextLength : longest);
    }
    return QOR_OK;
}

}  // namespace

// Identifiers cannot be bound as query parameters, so they are written into the SQL text. Schema
// and member are quoted separately to keep them two distinct names.
std::string table_of(const std::string &schema, std::string_view member) {
    return quoted(schema) + "." + quoted(member);
}

// A table that does not exist is no error: the result is QOR_OK with exists false and no columns.
// After an error the shape may be partly filled and should not be used.
qor_status describe_table(Connection &c, const std::string &schema, const std::string &table,
                          TableShape &shape) {
    shape = TableShape{};
    if (!table_exists(c, schema, table.c_str(), shape.exists)) return QOR_ERR_IO;
    if (!shape.exists) return QOR_OK;
    Result r;
    // Positive attnum leaves out the system columns, and attisdropped leaves out dropped columns,
    // which stay in the catalog. Sorting by attnum keeps the table's own column order.
    qor_status status = c.exec(
        "SELECT a.attname, t.typname, a.atttypmod FROM pg_catalog.pg_attribute a "
        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum",
        {schema.c_str(), table.c_str()}, PGRES_TUPLES_OK, &r);
    if (status != QOR_OK) return status;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        Column col;
        col.name = PQgetvalue(r.get(), i, 0);
        // This column is only flagged and never enters columns, so it does not become a variable
        // in the header.
        if (col.name == kMissingColumn) {
            shape.has_missing = true;
            continue;
        }
        std::string_view type = PQgetvalue(r.get(), i, 1);
        col.kind = kind_of(type);
        if (col.kind == ColumnKind::text) {
            int modifier = number_of(r.get(), i, 2);
            // For these two types atttypmod is the declared length plus 4, or -1 when none was
            // given. varchar(20) arrives as 24 and yields 20; a plain varchar yields 0, which
            // marks the column for measure_texts.
            bool sized = (type == "varchar" || type == "bpchar") && modifier > 4;
            col.length = sized ? modifier - 4 : 0;
            if (col.length > data::kMaxTextLength) col.length = data::kMaxTextLength;
        }
        shape.columns.push_back(std::move(col));
    }
    bool attributes = false;
    if (!table_exists(c, schema, kMembersTable, attributes)) return QOR_ERR_IO;
    // Selecting from a side table that does not exist would fail, and inside a transaction that
    // error would block every later statement, hence the check first.
    if (attributes) {
        Result m;
        status = c.exec("SELECT 1 FROM " + table_of(schema, kMembersTable) + " WHERE member = $1",
                        {table.c_str()}, PGRES_TUPLES_OK, &m);
        if (status != QOR_OK) return status;
        shape.ours = PQntuples(m.get()) > 0;
    }
    return measure_texts(c, schema, table, shape);
}

qor_status read_header(Connection &c, const std::string &schema, const std::string &table,
                       const TableShape &shape, data::MemberHeader &header) {
    header = data::MemberHeader{};
    for (const Column &col : shape.columns) {
        data::VariableDef v;
        v.name = col.name;
        v.type = col.kind == ColumnKind::text ? QOR_TYPE_CHARACTER : QOR_TYPE_NUMERIC;
        v.length = col.kind == ColumnKind::text ? col.length : 8;
        // These formats are defaults for date and time columns; a stored row for the variable
        // replaces them below.
        if (col.kind == ColumnKind::date) v.format = "DATE", v.format_width = 9;
        if (col.kind == ColumnKind::datetime) v.format = "DATETIME", v.format_width = 19;
        if (col.kind == ColumnKind::time) v.format = "TIME", v.format_width = 8;
        header.variables.push_back(std::move(v));
    }
    if (shape.ours) {
        Result m, v;
        qor_status status = c.exec(
            "SELECT label, set_type, sort_sequence, sort_flags, sort_keys, created, modified FROM " +
                table_of(schema, kMembersTable) + " WHERE member = $1",
            {table.c_str()}, PGRES_TUPLES_OK, &m);
        if (status == QOR_OK)
            status = c.exec("SELECT name, label, format, format_width, format_decimals, informat, "
                            "informat_width, informat_decimals FROM " +
                                table_of(schema, kVariablesTable) +
                                " WHERE member = $1 ORDER BY position",
                            {table.c_str()}, PGRES_TUPLES_OK, &v);
        if (status != QOR_OK) return status;
        if (PQntuples(m.get()) > 0) {
            const PGresult *r = m.get();
            header.label = text_of(r, 0, 0);
            header.type = text_of(r, 0, 1);
            header.sort_sequence = text_of(r, 0, 2);
            header.sort_flags = static_cast<uint16_t>(number_of(r, 0, 3));
            std::string keys = text_of(r, 0, 4);
            // Reads a comma-separated list: "2,-1" gives 2, steps over the comma, then gives -1
            // and stops at the end. Text that is not a number ends the list, keeping the keys read
            // so far.
            for (const char *p = keys.c_str(); *p;) {
                char *end = nullptr;
                long key = std::strtol(p, &end, 10);
                if (end == p) break;
                // Drops a key that points at no variable, as can happen when the table has lost
                // columns. With three variables, 5 is dropped while 3 and -3 stay.
                if (key != 0 && std::labs(key) <= static_cast<long>(header.variables.size()))
                    header.sort_keys.push_back(static_cast<int32_t>(key));
                p = *end ? end + 1 : end;
            }
            // A null time becomes an empty string, which strtod reads as 0.
            header.created = std::strtod(text_of(r, 0, 5).c_str(), nullptr);
            header.modified = std::strtod(text_of(r, 0, 6).c_str(), nullptr);
        }
        for (int i = 0; i < PQntuples(v.get()); ++i) {
            const PGresult *r = v.get();
            std::string name = text_of(r, i, 0);
            for (data::VariableDef &def : header.variables) {
                // Matching is by name, not position, so reordered columns keep their attributes. A
                // stored row without a column is ignored, and a column without a row keeps its
                // defaults.
                if (def.name != name) continue;
                def.label = text_of(r, i, 1);
                // Overwrites even when the stored format is empty, so a date column saved without
                // a format loses the DATE default.
                def.format = text_of(r, i, 2);
                def.format_width = static_cast<int16_t>(number_of(r, i, 3));
                def.format_decimals = static_cast<int16_t>(number_of(r, i, 4));
                def.informat = text_of(r, i, 5);
                def.informat_width = static_cast<int16_t>(number_of(r, i, 6));
                def.informat_decimals = static_cast<int16_t>(number_of(r, i, 7));
            }
        }
    }
    // Runs once the variable list is complete; the stored attributes change no type or length.
    data::assign_offsets(header);
    return QOR_OK;
}

// Succeeds when there is nothing to forget. Only the members table is checked, as write_attributes
// creates both together. No transaction is opened here, so the two deletes stand or fall together
// only within the caller's.
qor_status forget_attributes(Connection &c, const std::string &schema, const std::string &table) {
    bool attributes = false;
    if (!table_exists(c, schema, kMembersTable, attributes)) return QOR_ERR_IO;
    if (!attributes) return QOR_OK;
    qor_status status = c.exec("DELETE FROM " + table_of(schema, kMembersTable) + " WHERE member = $1",
                               {table.c_str()}, PGRES_COMMAND_OK);
    if (status == QOR_OK)
        status = c.exec("DELETE FROM " + table_of(schema, kVariablesTable) + " WHERE member = $1",
                        {table.c_str()}, PGRES_COMMAND_OK);
    return status;
}

qor_status write_attributes(Connection &c, const std::string &schema, const std::string &table,
                            const data::MemberHeader &h) {
    std::string members = "CREATE TABLE IF NOT EXISTS " + table_of(schema, kMembersTable) +
                          " (member text PRIMARY KEY, label text NOT NULL, set_type text NOT NULL, "
                          "sort_sequence text NOT NULL, sort_flags integer NOT NULL, sort_keys "
                          "text NOT NULL, created double precision, modified double precision)";
    std::string variables =
        "CREATE TABLE IF NOT EXISTS " + table_of(schema, kVariablesTable) +
        " (member text NOT NULL, position integer NOT NULL, name text NOT NULL, label text NOT "
        "NULL, format text NOT NULL, format_width integer NOT NULL, format_decimals integer NOT "
        "NULL, informat text NOT NULL, informat_width integer NOT NULL, informat_decimals "
        "integer NOT NULL, PRIMARY KEY (member, position))";
    qor_status status = c.exec(members.c_str());
    if (status == QOR_OK) status = c.exec(variables.c_str());
    // Old rows must go before the inserts, or the primary keys would reject a member that is
    // written again.
    if (status == QOR_OK) status = forget_attributes(c, schema, table);
    if (status != QOR_OK) return status;
    std::string keys;
    // Builds the form read_header parses: keys 2 and -1 become "2,-1", and no keys become an empty
    // string.
    for (int32_t key : h.sort_keys) keys += (keys.empty() ? "" : ",") + std::to_string(key);
    std::string flags = std::to_string(h.sort_flags);
    std::string created = std::to_string(h.created), modified = std::to_string(h.modified);
    // No columns are named, so the values must follow the column order of the CREATE TABLE
    // statement above. The same holds for the variables insert.
    status = c.exec("INSERT INTO " + table_of(schema, kMembersTable) +
                        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                    {table.c_str(), h.label.c_str(), h.type.c_str(), h.sort_sequence.c_str(),
                     flags.c_str(), keys.c_str(), created.c_str(), modified.c_str()},
                    PGRES_COMMAND_OK);
    std::string insert = "INSERT INTO " + table_of(schema, kVariablesTable) +
                         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
    // Testing status here also skips the loop when the members insert failed, and stops it at the
    // first variable that fails.
    for (size_t i = 0; status == QOR_OK && i < h.variables.size(); ++i) {
        const data::VariableDef &v = h.variables[i];
        // The parameter list holds only pointers, so these strings need names to stay alive until
        // exec returns. Positions count from 1.
        std::string position = std::to_string(i + 1), fw = std::to_string(v.format_width),
                    fd = std::to_string(v.format_decimals), iw = std::to_string(v.informat_width),
                    id = std::to_string(v.informat_decimals);
        status = c.exec(insert,
                        {table.c_str(), position.c_str(), v.name.c_str(), v.label.c_str(),
                         v.format.c_str(), fw.c_str(), fd.c_str(), v.informat.c_str(), iw.c_str(),
                         id.c_str()},
                        PGRES_COMMAND_OK);
    }
    return status;
}

}  // namespace qor::pgengine

// The statements the engine sends about tables: the columns of a table,
// the engine's own attributes of its members, replacing a member.
#pragma once

#include <string>
#include <vector>

#include "data/member_header.h"
#include "pgengine/pg_connection.h"

namespace qor::pgengine {

// The column that holds the special missing values of a row the engine
// wrote: "number letter" pairs, such as "2A 5_" (null when there are none).
constexpr const char *kMissingColumn = "qor$missing";
constexpr const char *kMembersTable = "qor$members";
constexpr const char *kVariablesTable = "qor$variables";

enum class ColumnKind { number, date, datetime, time, boolean, text };

struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::number;
    int32_t length = 8;     // text: the declared length, 0 when it has none
};

struct TableShape {
    bool exists = false;
    bool ours = false;          // the engine wrote it: its attributes are kept
    bool has_missing = false;   // it has the column of special missing values
    std::vector<Column> columns;  // in table order, the missing column left out
};

std::string table_of(const std::string &schema, std::string_view member);

// The columns of a table of the schema (lower-case member name).
qor_status describe_table(Connection &c, const std::string &schema, const std::string &table,
                          TableShape &shape);
// The member's header from the table and the engine's attributes.
qor_status read_header(Connection &c, const std::string &schema, const std::string &table,
                       const TableShape &shape, data::MemberHeader &header);
// In the open transaction: the attributes of a member replaced.
qor_status write_attributes(Connection &c, const std::string &schema, const std::string &table,
                            const data::MemberHeader &header);
// In the open transaction: the attributes of a member that is gone.
qor_status forget_attributes(Connection &c, const std::string &schema, const std::string &table);

}  // namespace qor::pgengine

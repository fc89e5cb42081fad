// Libraries on a PostgreSQL server: LIBNAME ref POSTGRES 'conninfo'
// [SCHEMA=name]. Members are the tables of the schema; their attributes
// the tables cannot hold are kept in two tables of the schema that the
// engine owns ("qor$members" and "qor$variables").
#pragma once

#include <memory>
#include <string>

#include "data/library_engine.h"
#include "pgengine/pg_connection.h"

namespace qor::pgengine {

struct LibrarySettings {
    std::string libref;    // upper case
    std::string conninfo;  // as given: may hold the password, never shown
    std::string shown;     // without the password
    std::string schema;
};

class PostgresLibrary final : public data::LibraryEngine {
public:
    explicit PostgresLibrary(LibrarySettings settings);
    // Connects and checks that the schema is there.
    qor_status connect();

    qor_status open_member(qor_open_request &request, std::string_view libref,
                           std::string_view member, data::Member *&out) override;
    qor_status member_names(std::vector<std::string> &out) override;
    qor_status member_exists(std::string_view member) override;
    qor_status delete_member(std::string_view member) override;

    const LibrarySettings &settings() const { return settings_; }
    const std::string &last_error() const { return connection_.last_error(); }
    // A new connection of the library's, for one member.
    qor_status connect_member(std::unique_ptr<Connection> &out) const;

private:
    LibrarySettings settings_;
    Connection connection_;
};

// Makes the POSTGRES engine known to LIBNAME (and forgets it, closing the
// connections of its libraries).
void install_postgres_engine();
void uninstall_postgres_engine();

}  // namespace qor::pgengine

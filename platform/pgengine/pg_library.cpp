/*
 * Attaches schemas of a PostgreSQL server as libraries and answers for the tables in them.
 * PostgresEngine::attach parses location and options, connects a PostgresLibrary, hands it to the
 * data layer and remembers its libref, so that uninstalling can detach it. Listing, existence
 * checks and deletion share the library's own connection. Opening a member goes to
 * open_postgres_member with the library, whose connect_member makes a separate connection, so a
 * member's long transaction stays apart from these statements.
 */
#include "pgengine/pg_library.h"

#include "data/names.h"
#include "data/status_texts.h"
#include "kernel/references.h"
#include "pgengine/pg_member.h"
#include "pgengine/pg_schema.h"
#include "qorhost/status.h"

namespace qor::pgengine {

namespace {

// SCHEMA=name (folded to lower case unless quoted) is the one option.
bool parse_options(const std::string &text, std::string &schema, std::string &error) {
    schema = "public";
    size_t i = 0;
    auto blank = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    };
    // Each turn reads one key=value pair, and a repeated SCHEMA= replaces the one before.
    // SCHEMA=Sales gives sales, while SCHEMA='Sales' keeps Sales.
    for (blank(); i < text.size(); blank()) {
        size_t start = i;
        while (i < text.size() && text[i] != '=' && text[i] != ' ') ++i;
        std::string key = data::upper(std::string_view(text).substr(start, i - start));
        blank();
        if (key != "SCHEMA" || i >= text.size() || text[i] != '=') {
            error = "The option " + key + " is not known; POSTGRES libraries take SCHEMA=.";
            return false;
        }
        ++i;
        blank();
        if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
            char quote = text[i++];
            size_t end = text.find(quote, i);
            // The value runs to the next quote of the same kind; there is no escape for a quote
            // inside it.
            if (end == std::string::npos) {
                error = "The value of SCHEMA= has no closing quote.";
                return false;
            }
            schema = text.substr(i, end - i);
            i = end + 1;
        } else {
            start = i;
            while (i < text.size() && text[i] != ' ') ++i;
            // PostgreSQL folds unquoted identifiers to lower case too, so the name means the same
            // here as in SQL.
            schema = data::lower(std::string_view(text).substr(start, i - start));
        }
        if (schema.empty()) {
            error = "SCHEMA= needs a name.";
            return false;
        }
    }
    return true;
}

class PostgresEngine final : public kernel::ExternalEngine {
public:
    qor_status attach(std::string_view libref, const std::string &location,
                      const std::string &options, std::string &shown,
                      std::string &error) override {
        LibrarySettings settings;
        settings.libref = data::upper(libref);
        settings.conninfo = location;
        settings.shown = shown_conninfo(location);
        // An empty text is how shown_conninfo reports a string it could not parse. The message
        // leaves the string out, as it may hold a password.
        if (settings.shown.empty()) {
            error = "The connection string of library " + settings.libref + " is not valid.";
            return QOR_ERR_BAD_ARGUMENT;
        }
        if (!parse_options(options, settings.schema, error)) return QOR_ERR_BAD_ARGUMENT;
        shown = settings.shown + " (schema " + settings.schema + ")";
        auto library = std::make_shared<PostgresLibrary>(std::move(settings));
        qor_status status = library->connect();
        if (status != QOR_OK) {
            // The connection's failure was named; LIBNAME reports it as its own.
            error = library->last_error();
            data::forget_named();
            return status;
        }
        // Reached only after the connection and schema were checked, so a failed attach registers
        // nothing and the library is dropped with its connection.
        data::attach_library_engine(std::string(libref), std::move(library));
        librefs_.push_back(data::upper(libref));
        return QOR_OK;
    }

    void detach(std::string_view libref) override {
        data::detach_library_engine(libref);
        std::erase(librefs_, data::upper(libref));
    }

    // Every library of the engine lets go of its connection.
    void detach_all() {
        // Calls the data layer directly: the engine's own detach would erase from the list being
        // walked.
        for (const std::string &libref : librefs_) data::detach_library_engine(libref);
        librefs_.clear();
    }

    // Upper-case librefs of the attached libraries; detach folds its argument the same way to find
    // them.
    std::vector<std::string> librefs_;
};

// The kernel is given this object's address, so it has to outlive the registration.
PostgresEngine g_engine;

}  // namespace

// connection_ is built from settings_, not from the moved-from parameter; this works because
// settings_ is declared first in the class.
PostgresLibrary::PostgresLibrary(LibrarySettings settings)
    : settings_(std::move(settings)), connection_(settings_.libref, settings_.shown) {}

qor_status PostgresLibrary::connect() {
    qor_status status = connection_.open(settings_.conninfo);
    if (status != QOR_OK) return status;
    Result r;
    // The schema is compared as a value, so it needs no quoting and its case has to match exactly.
    status = connection_.exec("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1",
                              {settings_.schema.c_str()}, PGRES_TUPLES_OK, &r);
    if (status != QOR_OK) return status;
    // A query that finds no row still succeeds, so a schema that is not there shows only in the
    // row count.
    if (PQntuples(r.get()) == 0)
        return connection_.fail_text("the schema " + settings_.schema + " does not exist");
    return QOR_OK;
}

qor_status PostgresLibrary::connect_member(std::unique_ptr<Connection> &out) const {
    out = std::make_unique<Connection>(settings_.libref, settings_.shown);
    return out->open(settings_.conninfo);
}

qor_status PostgresLibrary::open_member(qor_open_request &request, std::string_view libref,
                                        std::string_view member, data::Member *&out) {
    return open_postgres_member(*this, request, libref, member, out);
}

qor_status PostgresLibrary::member_names(std::vector<std::string> &out) {
    out.clear();
    Result r;
    // The kinds are tables, views, materialized views, partitioned tables and foreign tables;
    // indexes and sequences are left out.
    qor_status status = connection_.exec(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
        "c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'v', 'm', 'p', 'f') "
        "ORDER BY c.relname",
        {settings_.schema.c_str()}, PGRES_TUPLES_OK, &r);
    if (status != QOR_OK) return status;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        // Points into the result, which has to stay alive until the name is copied.
        std::string_view name = PQgetvalue(r.get(), i, 0);
        // Members have lower-case table names; others cannot be opened by name.
        if (data::valid_member_name(name) && data::lower(name) == name)
            out.push_back(data::upper(name));
    }
    return QOR_OK;
}

qor_status PostgresLibrary::member_exists(std::string_view member) {
    TableShape shape;
    qor_status status = describe_table(connection_, settings_.schema, data::lower(member), shape);
    if (status != QOR_OK) return status;
    return shape.exists ? QOR_OK : QOR_ERR_MEMBER_NOT_FOUND;
}

qor_status PostgresLibrary::delete_member(std::string_view member) {
    std::string table = data::lower(member);
    TableShape shape;
    qor_status status = describe_table(connection_, settings_.schema, table, shape);
    if (status != QOR_OK) return status;
    if (!shape.exists) return QOR_ERR_MEMBER_NOT_FOUND;
    if (!shape.ours)
        return data::named(QOR_ERR_WRONG_MODE, "The table " + settings_.schema + "." + table +
                                                   " of library " + settings_.libref +
                                                   " was not made by this engine: it is not deleted.");
    // The table and its stored attributes go in one transaction, so neither can be left without
    // the other.
    status = connection_.exec("BEGIN");
    if (status == QOR_OK)
        status = connection_.exec(("DROP TABLE " + table_of(settings_.schema, table)).c_str());
    if (status == QOR_OK) status = forget_attributes(connection_, settings_.schema, table);
    if (status == QOR_OK) return connection_.exec("COMMIT");
    // Ends the failed transaction, since the shared connection would otherwise refuse later
    // statements. The caller gets the status of the first failure, not of this statement.
    connection_.exec("ROLLBACK");
    return status;
}

void install_postgres_engine() { kernel::register_external_engine("POSTGRES", &g_engine); }

void uninstall_postgres_engine() {
    // Libraries are detached before the engine's name is withdrawn.
    g_engine.detach_all();
    kernel::register_external_engine("POSTGRES", nullptr);
}

}  // namespace qor::pgengine

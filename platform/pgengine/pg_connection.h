// A connection to a PostgreSQL server through libpq, and the texts that
// name it: a connection string is shown without its password, and a
// server's failure becomes the host's error with the server's message and
// SQLSTATE.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::pgengine {

// The connection string as it may be shown: every setting but the password.
// Empty when the string does not parse.
std::string shown_conninfo(const std::string &conninfo);

// A PostgreSQL identifier in double quotes, inner quotes doubled.
std::string quoted(std::string_view identifier);

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

class Connection {
public:
    // `library` and `shown` name the connection in messages.
    Connection(std::string library, std::string shown);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    qor_status open(const std::string &conninfo);
    PGconn *raw() { return conn_; }

    // Runs a statement without parameters; QOR_OK when it gave `expected`.
    qor_status exec(const char *sql, ExecStatusType expected = PGRES_COMMAND_OK,
                    Result *out = nullptr);
    // Runs a statement with text parameters (null for SQL NULL).
    qor_status exec(const std::string &sql, const std::vector<const char *> &params,
                    ExecStatusType expected, Result *out = nullptr);
    // The host's error for a result that failed (or for a null result).
    qor_status fail(const PGresult *result);
    // The host's error with the connection's own message.
    qor_status fail_connection();
    // A named error about this connection's library.
    qor_status fail_text(const std::string &text);

    const std::string &library() const { return library_; }
    // The text of the last failure.
    const std::string &last_error() const { return last_error_; }

private:
    std::string library_;
    std::string shown_;
    PGconn *conn_ = nullptr;
    std::string last_error_;
};

}  // namespace qor::pgengine

#include "pgengine/pg_connection.h"

#include "data/status_texts.h"
#include "qorhost/status.h"

namespace qor::pgengine {

namespace {

// libpq's messages may run over lines (a newline and a tab before a hint)
// and end with a newline; the host's messages are one line.
std::string trimmed(const char *text) {
    std::string s;
    for (const char *p = text ? text : ""; *p; ++p) {
        char c = (*p == '\n' || *p == '\t') ? ' ' : *p;
        if (c == ' ' && !s.empty() && s.back() == ' ') continue;
        s += c;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool needs_quotes(const std::string &value) {
    if (value.empty()) return true;
    for (char c : value)
        if (c == ' ' || c == '\'' || c == '\\' || c == '=') return true;
    return false;
}

}  // namespace

std::string shown_conninfo(const std::string &conninfo) {
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    // The parser's message may quote the string, password and all: it is not shown.
    if (error) PQfreemem(error);
    if (!options) return std::string();
    std::string shown;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val || std::string_view(o->keyword) == "password") continue;
        std::string value = o->val;
        if (!shown.empty()) shown += ' ';
        shown += o->keyword;
        shown += '=';
        if (needs_quotes(value)) {
            shown += '\'';
            for (char c : value) {
                if (c == '\'' || c == '\\') shown += '\\';
                shown += c;
            }
            shown += '\'';
        } else {
            shown += value;
        }
    }
    PQconninfoFree(options);
    return shown;
}

std::string quoted(std::string_view identifier) {
    std::string q = "\"";
    for (char c : identifier) {
        if (c == '"') q += '"';
        q += c;
    }
    q += '"';
    return q;
}

Connection::Connection(std::string library, std::string shown)
    : library_(std::move(library)), shown_(std::move(shown)) {}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

qor_status Connection::open(const std::string &conninfo) {
    // The connection string may be a URI or keywords; the client encoding
    // given after it wins over one it holds.
    const char *keywords[] = {"dbname", "client_encoding", "application_name", nullptr};
    const char *values[] = {conninfo.c_str(), "UTF8", "qor", nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_) return fail_text("could not allocate a connection");
    if (PQstatus(conn_) != CONNECTION_OK) return fail_connection();
    // The server's notices (a DROP of a table that is not there) are not the user's business.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    // Numbers come back with every digit they need to read back the same,
    // and a scan starts at the table's beginning: every pass over a member
    // delivers its rows in the same order.
    qor_status status = exec("SET extra_float_digits = 3");
    if (status == QOR_OK) status = exec("SET synchronize_seqscans = off");
    return status;
}

qor_status Connection::exec(const char *sql, ExecStatusType expected, Result *out) {
    Result result(PQexec(conn_, sql));
    if (!result || PQresultStatus(result.get()) != expected) return fail(result.get());
    if (out) *out = std::move(result);
    return QOR_OK;
}

qor_status Connection::exec(const std::string &sql, const std::vector<const char *> &params,
                            ExecStatusType expected, Result *out) {
    Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               params.data(), nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != expected) return fail(result.get());
    if (out) *out = std::move(result);
    return QOR_OK;
}

qor_status Connection::fail(const PGresult *result) {
    if (!result) return fail_connection();
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!primary) return fail_connection();
    std::string text = trimmed(primary);
    if (state) text += " (SQLSTATE " + std::string(state) + ")";
    return fail_text(text);
}

qor_status Connection::fail_connection() {
    std::string text = conn_ ? trimmed(PQerrorMessage(conn_)) : std::string();
    return fail_text(text.empty() ? "the connection failed" : text);
}

qor_status Connection::fail_text(const std::string &text) {
    last_error_ = "The PostgreSQL server of library " + library_ + " (" + shown_ +
                  ") reports: " + text + ".";
    return data::named(QOR_ERR_IO, last_error_);
}

}  // namespace qor::pgengine

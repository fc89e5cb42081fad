/*
 * Opens a metadata connection once per session and sends text requests over it. Init stores the
 * connection in the session record, where dorequest looks for it, so init has to succeed first;
 * until then each request with valid text yields nil. A failed connection or request is logged.
 */
#include "data/metadata_requests.h"

#include "driver/step_record.h"
#include "host/log.h"
#include "host/metadata.h"

namespace qor::data {

namespace {

// Hands the response of a request back to the connection however the
// function ends (pushing the text may raise a memory error).
class SentRequest {
  public:
    explicit SentRequest(qor_metadata_connection *connection) : connection_(connection) {}
    // Runs after a failed send too, so the connection must still be open when this object goes out
    // of scope.
    ~SentRequest() { host::host_metadata_release(connection_, &request_); }
    SentRequest(const SentRequest &) = delete;
    SentRequest &operator=(const SentRequest &) = delete;
    qor_metadata_request &request() { return request_; }

  private:
    qor_metadata_connection *connection_;
    qor_metadata_request request_{};
};

}  // namespace

int vupacore_init(lua_State *L) {
    state::SessionRecord &session = driver::require_session(L);
    // A repeated init reports success and keeps the existing connection. After a failure the field
    // stays empty, so a later init tries again.
    if (session.metadata_connection) {
        lua_pushinteger(L, 0);
        return 1;
    }
    qor_metadata_connection *connection = nullptr;
    qor_status status = host::host_metadata_connect(session.current_handle, &connection);
    if (status != 0) {
        if (connection) host::host_metadata_close(connection);
        host::host_log_message("Default VUPA connection request failed with rc %d", status);
    } else {
        session.metadata_connection = connection;
    }
    lua_pushinteger(L, status);
    return 1;
}

int vupacore_dorequest(lua_State *L) {
    size_t length = 0;
    // The last argument is taken, however many precede it. It stays on the stack, which keeps the
    // text valid while the request is sent.
    const char *text = lua_gettop(L) > 0 ? lua_tolstring(L, -1, &length) : nullptr;
    // The error names the position that was read: 2 for a call with two arguments, 1 for a call
    // with none.
    if (!text) return luaL_argerror(L, lua_gettop(L) > 0 ? lua_gettop(L) : 1, "expecting string");
    state::SessionRecord *session = driver::current_session();
    if (!session || !session->metadata_connection) {
        lua_pushnil(L);
        return 1;
    }
    SentRequest sent(session->metadata_connection);
    qor_metadata_request &request = sent.request();
    request.text = text;
    request.length = length;
    qor_status status = host::host_metadata_send(session->metadata_connection, &request);
    if (status != 0) {
        host::host_log_message("DoRequest failed with rc %d", status);
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, request.response ? request.response : "", request.response_length);
    }
    return 1;
}

}  // namespace qor::data

// qor.open: a data set name, optionally followed by data set options in
// parentheses, and a mode letter; gives a data set handle or no value.
#include <cstring>
#include <string>
#include <string_view>

#include "data/dataset_handle.h"
#include "data/dataset_library.h"
#include "driver/step_record.h"
#include "host/data.h"
#include "host/log.h"
#include "host/pool.h"
#include "qorhost/status.h"
#include "state/open_members.h"
#include "state/registry_keys.h"

namespace qor::data {

namespace {

constexpr qor_status kConditionMask = QOR_STATUS(0x803FFFFFu);

// A block of the state's pool, released however the call ends.
class PoolText {
  public:
    PoolText(qor_pool *pool, const char *text, size_t length) : pool_(pool) {
        block_ = static_cast<char *>(host::host_pool_alloc(pool, length + 1));
        if (!block_) return;
        std::memcpy(block_, text, length);
        block_[length] = '\0';
    }
    ~PoolText() {
        if (block_) host::host_pool_free(pool_, block_);
    }
    PoolText(const PoolText &) = delete;
    PoolText &operator=(const PoolText &) = delete;
    const char *text() const { return block_; }

  private:
    qor_pool *pool_;
    char *block_;
};

// The option scanner, closed however the parse ends.
class OptionScanner {
  public:
    explicit OptionScanner(qor_session *session) : scanner_(host::host_scanner_open(session)) {}
    ~OptionScanner() {
        if (!scanner_) return;
        host::host_scanner_mode(scanner_, QOR_SCAN_MODE_NORMAL);
        host::host_scanner_finish(scanner_);
        host::host_scanner_close(scanner_);
    }
    OptionScanner(const OptionScanner &) = delete;
    OptionScanner &operator=(const OptionScanner &) = delete;
    qor_scanner *get() const { return scanner_; }

  private:
    qor_scanner *scanner_;
};

uint32_t mode_word(const char *mode) {
    if (host::host_compare_ci("V", mode, 1) == 0) return QOR_OPEN_VERSIONED;
    if (host::host_compare_ci("U", mode, 1) == 0) return QOR_OPEN_UPDATE;
    if (host::host_compare_ci("O", mode, 1) == 0) return QOR_OPEN_OUTPUT;
    return QOR_OPEN_INPUT;
}

bool ends_options(const qor_token *t) {
    return t->type == QOR_SCAN_END || (t->length && (t->text[0] == ')' || t->text[0] == ';'));
}

// Parses the options text, which begins with its "(", into the request.
qor_status parse_options(std::string_view options, qor_open_request &request) {
    OptionScanner scanner(host::kernel()->task->session);
    qor_scanner *s = scanner.get();
    if (!s) return QOR_ERR_NO_MEMORY;
    host::host_scanner_reset(s);
    host::host_scanner_set_text(s, options.data(), options.size());
    host::host_scanner_mode(s, QOR_SCAN_MODE_OPTIONS);
    host::host_scanner_next(s);
    host::host_scanner_next(s);
    for (const qor_token *t = host::host_scanner_current(s); !ends_options(t);
         t = host::host_scanner_current(s)) {
        int32_t skip = 0;
        qor_status status = host::host_parse_ds_option(4, s, &skip, &request, 1);
        if (status < 0) {
            qor_status masked = status & kConditionMask;
            if (masked == QOR_ERR_DS_OPTION_UNKNOWN || masked == QOR_ERR_DS_OPTION_VALUE) {
                const qor_token *bad = host::host_scanner_current(s);
                host::host_set_message_parameter(2, static_cast<int32_t>(bad->length), 4, bad->text,
                                                 bad->length);
            }
            return status;
        }
        for (int32_t i = 0; i < skip; ++i) host::host_scanner_next(s);
    }
    return QOR_OK;
}

// A library reference over 8 characters or a member name over 32 would
// not fit the host's name fields: such names are refused before the split.
bool name_fits(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view libref =
        dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
    std::string_view member = dot == std::string_view::npos ? name : name.substr(dot + 1);
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    return trim(libref).size() <= QOR_LIBREF_WIDTH && trim(member).size() <= QOR_MEMBER_NAME_WIDTH;
}

void report_open_failure(const char *name, qor_status status) {
    host::host_log_message("Problem opening table %s", name);
    host::host_log_message("rc was %d", status);
}

// A name as the log shows it: a zero byte written as \0.
std::string shown_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out;
}

void fill_names(qor_open_request &request, const char *name, size_t length) {
    int32_t kind = 0;
    qor_member_name libref{}, member{};
    if (host::host_split_member_name(3, name, static_cast<ptrdiff_t>(length), &kind, 2, &libref,
                                     &member) != QOR_OK)
        host::host_log_message("Problem calling znamediv");
    char field[QOR_LIBREF_WIDTH];
    std::memset(field, ' ', sizeof field);
    size_t n = libref.length > 0 ? static_cast<size_t>(libref.length) : 0;
    std::memcpy(field, libref.text, n < sizeof field ? n : sizeof field);
    std::memcpy(request.libref, field, sizeof field);
    request.member = member;
}

// The open request: names, mode, host defaults and the submission handle.
void prepare_request(qor_open_request &request, const state::SessionRecord &session,
                     const char *mode) {
    request = qor_open_request{};
    request.flags |= QOR_OPEN_CALLER_REPORTS;
    request.buffer_kib = -1;
    request.reserved = -1;
    request.passes = 1;
    request.submission = session.current_handle;
    request.mode = mode_word(mode);
}

// Names, options and the open itself, each failure reported as the host
// expects; a negative status when the open failed.
qor_status open_named(const char *name, size_t name_length, std::string_view options,
                      qor_open_request &request, qor_member *&member) {
    // A zero byte would end the name early in every C string it became,
    // naming another member than the one asked for.
    if (std::memchr(name, '\0', name_length)) {
        host::host_log_message("%1zThe data set name %s holds a zero byte.",
                               shown_name(std::string_view(name, name_length)).c_str());
        return QOR_ERR_BAD_NAME;
    }
    if (!name_fits(std::string_view(name, name_length))) {
        host::host_log_return_code(nullptr, QOR_ERR_NAME_TOO_LONG);
        report_open_failure(name, QOR_ERR_NAME_TOO_LONG);
        return QOR_ERR_NAME_TOO_LONG;
    }
    fill_names(request, name, name_length);
    if (!options.empty()) {
        qor_status status = parse_options(options, request);
        if (status < 0) return status;
    }
    qor_status status = host::host_open_member(&member, &request);
    // A success needs no line of its own.
    if (status != QOR_OK) host::host_log_return_code(nullptr, status);
    if (status < 0) report_open_failure(name, status);
    return status;
}

void release_failed_open(qor_open_request &request, qor_member *member) {
    host::host_free_open_options(&request);
    host::host_release_open_request(&request, 1, 0);
    if (member) host::host_close_member(member, 0);
}

}  // namespace

int qor_open(lua_State *L) {
    state::SessionRecord *session = driver::current_session();
    if (!session) return luaL_error(L, "no step is running");
    size_t length = 0;
    const char *given = luaL_checklstring(L, 1, &length);
    const char *mode = lua_gettop(L) == 2 ? luaL_checkstring(L, 2) : "I";

    // The name before any "(", in a block of the state's pool.
    const char *paren = static_cast<const char *>(std::memchr(given, '(', length));
    size_t name_length = paren ? static_cast<size_t>(paren - given) : length;
    PoolText name(session->pool, given, name_length);
    if (!name.text()) return luaL_error(L, "not enough memory");
    std::string_view options =
        paren ? std::string_view(paren, length - name_length) : std::string_view{};

    // The handle is made closed first; it takes the member only once open.
    auto *handle = static_cast<DatasetHandle *>(lua_newuserdata(L, sizeof(DatasetHandle)));
    std::memset(handle, 0, sizeof *handle);
    handle->tag = handle_tag();
    luaL_setmetatable(L, state::keys::kDatasetMetatable);
    char *scratch = state_scratch_buffer(L);

    qor_open_request request;
    prepare_request(request, *session, mode);
    qor_member *member = nullptr;
    if (open_named(name.text(), name_length, options, request, member) < 0) {
        release_failed_open(request, member);
        return 0;
    }
    if (request.mode != QOR_OPEN_OUTPUT) {
        int32_t count = 0;
        host::host_member_nvars(member, &count);
        host::host_member_ready(member);
    }
    handle->member = member;
    handle->request.member = member;
    handle->request.operation = QOR_OPERATION_OPEN;
    handle->scratch = scratch;
    handle->session = session;
    handle->tracked = state::track_open_member(*session, member);
    return 1;
}

}  // namespace qor::data

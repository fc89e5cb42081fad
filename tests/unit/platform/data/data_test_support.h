// Shared fixture of the data engine tests: a fresh WORK directory, a
// second library, and small helpers that go through the routine table as a
// module would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/data_routines.h"
#include "data/libraries.h"
#include "data/value_format.h"
#include "qorhost/data.h"
#include "qorhost/status.h"
#include "services/library_formats.h"

namespace qor::data::testing {

// Looks the map up on each call, so a test can add libraries after SetUp has installed the
// resolver. Keys must be in upper case as the engine asks for them, and an unknown reference gives
// nullopt instead of an empty list.
class MapResolver : public LibraryResolver {
public:
    std::map<std::string, std::vector<std::string>> libraries;
    std::optional<std::vector<std::string>> directories(std::string_view libref) const override {
        auto it = libraries.find(std::string(libref));
        if (it == libraries.end()) return std::nullopt;
        return it->second;
    }
};

// The strings are borrowed and must outlive the call to define. The defaults let a variable be
// given by name, type and length alone.
struct NewVariable {
    const char *name;
    uint8_t type;
    int32_t length;
    const char *label = "";
    const char *format = "";
    int16_t format_width = 0;
    int16_t format_decimals = 0;
};

// The work directory, resolver and format library are set through free functions and not on an
// object, so they are shared by the whole process. Each test installs its own and has to take them
// out again.
class DataTest : public ::testing::Test {
protected:
    const qor_data_routines *R = data_routines();
    std::filesystem::path root;
    MapResolver resolver;
    services::LibraryFormats formats;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qor-data-test-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directory(root / "work");
        std::filesystem::create_directory(root / "other");
        set_work_directory((root / "work").string());
        resolver.libraries["OTHER"] = {(root / "other").string()};
        set_library_resolver(&resolver);
        set_format_library(&formats);
    }
    void TearDown() override {
        // The engine holds pointers to members of this fixture, so they are withdrawn before the
        // fixture is destroyed.
        set_format_library(nullptr);
        set_library_resolver(nullptr);
        set_work_directory("");
        std::filesystem::remove_all(root);
    }

    // The case is not changed, so the member must be given in lower case, as its file is named.
    std::filesystem::path work_file(const std::string &member) const {
        return root / "work" / (member + ".qdat");
    }

    // An open request for lib.member in a mode, with options parsed from
    // `options` (the text inside the parentheses) the way a module does.
    qor_status request_for(qor_open_request &request, const std::string &name, uint32_t mode,
                           const std::string &options = "", std::string *bad_token = nullptr) {
        // Cleared before anything can fail, so open can release the request even when the name is
        // refused.
        std::memset(&request, 0, sizeof request);
        request.mode = mode;
        request.buffer_kib = -1;
        request.reserved = -1;
        request.passes = 1;
        // Failures are left to the caller, so the host does not write a line for an open that a
        // test expects to fail.
        request.flags = QOR_OPEN_CALLER_REPORTS;
        qor_member_name lib{}, mem{};
        int32_t kind = 0;
        // A name of one part, such as d, ends up in WORK, while mem.rows names its library.
        qor_status status = R->split_member_name(3, name.c_str(), -1, &kind, 2, &lib, &mem);
        if (status != QOR_OK) return status;
        // The libref field has eight characters, padded with blanks and without a terminator.
        std::memset(request.libref, ' ', 8);
        std::memcpy(request.libref, lib.text, static_cast<size_t>(lib.length));
        request.member = mem;
        if (options.empty()) return QOR_OK;
        std::string text = "(" + options + ")";
        qor_scanner *s = R->scanner_open(nullptr);
        R->scanner_reset(s);
        R->scanner_set_text(s, text.data(), text.size());
        R->scanner_mode(s, QOR_SCAN_MODE_OPTIONS);
        // The first step reaches the opening parenthesis and the second the first token inside:
        // for "(obs=3)" the loop starts at obs.
        R->scanner_next(s);
        R->scanner_next(s);
        status = QOR_OK;
        for (;;) {
            const qor_token *t = R->scanner_current(s);
            // The length is tested before the first character is looked at. A semicolon stops the
            // parse as well, so "where=(x>=4);" is accepted.
            if (t->type == QOR_SCAN_END || (t->length && (t->text[0] == ')' || t->text[0] == ';')))
                break;
            int32_t skip = 0;
            // Parsing starts at the current token, and skip tells how many tokens to step over to
            // reach the next option.
            status = R->parse_ds_option(4, s, &skip, &request, 1);
            if (status < 0) {
                // On a refusal the scanner stands on the offending token. Its text is copied now
                // because the scanner is closed before this method returns.
                const qor_token *bad = R->scanner_current(s);
                if (bad_token) bad_token->assign(bad->text, bad->length);
                break;
            }
            for (int32_t i = 0; i < skip; ++i) R->scanner_next(s);
        }
        R->scanner_mode(s, QOR_SCAN_MODE_NORMAL);
        R->scanner_finish(s);
        // Both outcomes pass through here. The result of scanner_finish is not passed on, so the
        // caller sees the status of the option parse.
        R->scanner_close(s);
        return status;
    }

    qor_status open(qor_member *&m, const std::string &name, uint32_t mode,
                    const std::string &options = "") {
        m = nullptr;
        qor_open_request request;
        qor_status status = request_for(request, name, mode, options);
        if (status == QOR_OK) status = R->open_member(&m, &request);
        // Released whether the open worked or not; an opened member does not need the request any
        // longer.
        R->release_open_request(&request, 1, 0);
        if (status == QOR_OK) R->member_ready(m);
        return status;
    }

    // ASSERT_EQ needs a function returning void and leaves only that function, so a failure here
    // does not by itself stop the calling test.
    void define(qor_member *m, const std::vector<NewVariable> &vars) {
        qor_vardef_context *ctx = nullptr;
        ASSERT_EQ(R->vardef_begin(m, static_cast<int32_t>(vars.size()), 32, &ctx), QOR_OK);
        for (const NewVariable &v : vars) {
            qor_variable d;
            R->vardef_init(&d);
            d.type = v.type;
            d.length = v.length;
            d.label = v.label;
            d.label_length = static_cast<int16_t>(std::strlen(v.label));
            d.format = v.format;
            d.format_length = static_cast<int16_t>(std::strlen(v.format));
            d.format_width = v.format_width;
            d.format_decimals = v.format_decimals;
            int32_t number = 0;
            ASSERT_EQ(R->vardef_add(ctx, &d, 0, v.name, 0, &number, 0), QOR_OK) << v.name;
        }
        ASSERT_EQ(R->vardef_commit(ctx), QOR_OK);
        R->vardef_end(ctx);
    }

    // A member x (numeric) and s (character, 6) holding the given rows.
    void make_member(const std::string &name, const std::vector<std::pair<double, std::string>> &rows,
                     const std::string &options = "") {
        qor_member *m = nullptr;
        ASSERT_EQ(open(m, name, QOR_OPEN_OUTPUT, options), QOR_OK);
        define(m, {{"x", QOR_TYPE_NUMERIC, 8}, {"s", QOR_TYPE_CHARACTER, 6}});
        qor_observation_request rq{};
        rq.member = m;
        for (const auto &row : rows) {
            ASSERT_EQ(R->append_observation(&rq), QOR_OK);
            // Numbers 1 and 2 follow the order in the define call above.
            ASSERT_EQ(R->put_value(m, 1, &row.first, 8), QOR_OK);
            // A text shorter than six characters is padded with blanks: "two" reads back as "two
            // ".
            ASSERT_EQ(R->put_value(m, 2, row.second.data(), row.second.size()), QOR_OK);
            ASSERT_EQ(R->update_observation(&rq), QOR_OK);
        }
        R->close_member(m, 0);
    }

    // Every x of a member as read in order (with options).
    std::vector<double> read_x(const std::string &name, const std::string &options = "") {
        std::vector<double> out;
        qor_member *m = nullptr;
        // The marker row tells a failed open from a member without rows, which gives an empty
        // vector.
        if (open(m, name, QOR_OPEN_INPUT, options) != QOR_OK) return {-999};
        int32_t x = 0;
        R->find_variable(m, "X", 1, &x, 0);
        qor_observation_request rq{};
        rq.member = m;
        while (m->ops->read(&rq) == QOR_OK) {
            double v = 0;
            R->get_number(m, x, &v);
            out.push_back(v);
        }
        R->close_member(m, 0);
        return out;
    }

    std::string text_of(qor_member *m, int32_t number) {
        char buffer[300];
        if (R->get_text(m, number, sizeof buffer, buffer) != QOR_OK) return "<error>";
        return buffer;
    }

    int64_t nobs(qor_member *m) {
        // A failed query leaves -1, which cannot be taken for an empty member.
        int64_t n = -1;
        R->member_info(m, QOR_INFO_NOBS, &n);
        return n;
    }
};

}  // namespace qor::data::testing

/*
 * Tests the functions that depend on the world around them: host queries, files, sleeping, saved
 * call-site state and CALL routines that change their arguments. FakeHost answers the queries from
 * fixed names and maps. install_host_queries returns the host installed before, and each test that
 * replaces it puts that one back. Other tests run without a host or use the file system and the
 * routine table directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "funcs/host_queries.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

using S = std::string;

// A host with a few members, file references, options and macro variables.
class FakeHost final : public HostQueries {
  public:
    // The comparison is exact, which exposes what the function does to its arguments. The member
    // is found from a text with a trailing blank only if that blank is trimmed, and a call without
    // a type succeeds only if DATA is supplied for it.
    bool member_exists(std::string_view member, std::string_view type) override {
        return (member == "WORK.A" || member == "work.a") && type == "DATA";
    }
    bool file_reference_exists(std::string_view ref) override { return ref == "IN"; }
    std::optional<size_t> option_value(std::string_view name, char *out, size_t capacity) override {
        return lookup(options, name, out, capacity);
    }
    std::optional<size_t> macro_value(std::string_view name, char *out, size_t capacity) override {
        return lookup(macros, name, out, capacity);
    }
    // The comparator std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> options{{"LINESIZE", "132"}};
    std::map<std::string, std::string, std::less<>> macros{{"X", "hello"},
                                                           {"BIG", std::string(250, 'b')}};

  private:
    // Copies at most capacity bytes but returns the full length, so the caller can notice a cut:
    // BIG has 250 characters and a result holds 200. No null is added. An unknown name gives
    // nullopt, which keeps it apart from an empty value of length 0.
    static std::optional<size_t> lookup(const std::map<std::string, std::string, std::less<>> &m,
                                        std::string_view name, char *out, size_t capacity) {
        auto it = m.find(name);
        if (it == m.end()) return std::nullopt;
        std::memcpy(out, it->second.data(), std::min(capacity, it->second.size()));
        return it->second.size();
    }
};

// The fake is a member of the fixture, so it has to be uninstalled in TearDown, before it is
// destroyed with the fixture.
class HostFunctions : public ::testing::Test {
  protected:
    void SetUp() override { before_ = install_host_queries(&host_); }
    void TearDown() override { install_host_queries(before_); }
    FakeHost host_;
    HostQueries *before_ = nullptr;
};

TEST_F(HostFunctions, AskTheHost) {
    EXPECT_EQ(number_of("EXIST", {S("WORK.A")}), 1);
    EXPECT_EQ(number_of("EXIST", {S("work.a "), S("data")}), 0);  // the type is passed as given
    EXPECT_EQ(number_of("EXIST", {S("WORK.B")}), 0);
    // Blanks on both sides of the reference are dropped before the host is asked.
    EXPECT_EQ(number_of("FEXIST", {S(" IN ")}), 1);
    EXPECT_EQ(number_of("FEXIST", {S("OUT")}), 0);
    EXPECT_EQ(text_of("GETOPTION", {S("LINESIZE")}), "132");
    EXPECT_EQ(text_of("SYMGET", {S("X")}), "hello");
    CallResult unknown = call("SYMGET", {S("NOPE")});
    EXPECT_EQ(unknown.text, "");
    EXPECT_EQ(unknown.status, QOR_INVALID_ARGUMENT_VALUE);
    CallResult big = call("SYMGET", {S("BIG")});
    EXPECT_EQ(big.text, std::string(200, 'b'));
    EXPECT_EQ(big.status, QOR_RESULT_TRUNCATED);
}

// The number 0 alone would look like a member that does not exist. The status tells that there was
// nobody to ask.
TEST(HostFunctionsWithoutHost, AnswerNotThere) {
    HostQueries *before = install_host_queries(nullptr);
    CallResult e = call("EXIST", {S("WORK.A")});
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.status, QOR_SERVICE_UNAVAILABLE);
    EXPECT_EQ(call("SYMGET", {S("X")}).status, QOR_SERVICE_UNAVAILABLE);
    // The checks above are EXPECTs, which do not leave the test on failure, so the earlier host is
    // restored in that case too.
    install_host_queries(before);
}

TEST(HostFunctionsWithoutHost, FileExistTakesThePathText) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_fileexist_test.txt";
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(number_of("FILEEXIST", {file.string()}), 1);
    std::filesystem::remove(file);
    EXPECT_EQ(number_of("FILEEXIST", {file.string()}), 0);
    EXPECT_EQ(number_of("FILEEXIST", {S("")}), 0);
}

TEST(HostFunctionsWithoutHost, SleepTakesAUnit) {
    // The result is the duration times the unit, 2 times 0.001.
    EXPECT_DOUBLE_EQ(number_of("SLEEP", {2.0, 0.001}), 0.002);
    EXPECT_EQ(number_of("SLEEP", {0.0}), 0);
    EXPECT_TRUE(same_bits(number_of("SLEEP", {Nil{}, 0.001}), missing()));
    EXPECT_EQ(call("SLEEP", {-1.0}).status, QOR_INVALID_ARGUMENT_VALUE);
    EXPECT_EQ(call("SLEEP", {1.0, 0.0}).status, QOR_INVALID_ARGUMENT_VALUE);
}

// LAG returns the value of the previous call, so it needs storage that outlives a call. The
// generic call helper is refused, and the test therefore looks up the entry and fills the argument
// vector by hand.
TEST(HostFunctionsWithoutHost, LagNeedsCompiledCode) {
    EXPECT_EQ(call("LAG", {1.0}).refusal, Refusal::not_callable);
    // Compiled code hands the call site's state over in the argument vector.
    qor_routine_handle h = 0;
    qor_routine_entry entry = nullptr;
    ASSERT_EQ(routines().find_routine(nullptr, "LAG", 3, QOR_ROUTINE_FUNCTION, nullptr, &h), 0);
    ASSERT_EQ(routines().routine_entry(nullptr, h, &entry), 0);
    double site = missing(), x = 0, result = 0;
    // The buffer has room for the vector's header and one slot.
    unsigned char bytes[QOR_ARG_VECTOR_SIZE(1)] = {};
    auto *v = reinterpret_cast<qor_arg_vector *>(bytes);
    v->count = 1;
    v->call_site = &site;
    // The slot holds the address of x, so a new value in x reaches the next call without
    // rebuilding the vector.
    qor_arg_slots(v)[0] = {QOR_ARG_NUMERIC, 0, 0, &x};
    for (double value : {5.0, 6.0, 7.0}) {
        // The call overwrites site, so its old content is saved first. The results are missing, 5
        // and 6, and 7 is left in site.
        double expected_previous = site;
        x = value;
        ASSERT_EQ(entry(v, &result), QOR_OK);
        EXPECT_TRUE(same_bits(result, expected_previous));
    }
    EXPECT_EQ(site, 7);
    v->call_site = nullptr;
    EXPECT_EQ(entry(v, &result), QOR_ERR_NEEDS_CALL_SITE);
}

// CALL routines write to their arguments, which are read back from the result. MISSING blanks a
// text but keeps its length, three here. SORTN puts missing values before numbers, and the plain
// one before B.
TEST(CallRoutines, MissingAndSortn) {
    CallResult m = call("MISSING", {1.0, S("abc"), 2.0}, QOR_ROUTINE_CALL);
    ASSERT_EQ(m.refusal, Refusal::none);
    EXPECT_TRUE(same_bits(std::get<double>(m.arguments[0]), missing()));
    EXPECT_EQ(std::get<S>(m.arguments[1]), "   ");
    CallResult s =
        call("SORTN", {3.0, special_missing('B'), -1.0, missing(), 2.0}, QOR_ROUTINE_CALL);
    ASSERT_EQ(s.refusal, Refusal::none);
    EXPECT_TRUE(same_bits(std::get<double>(s.arguments[0]), missing()));
    EXPECT_TRUE(same_bits(std::get<double>(s.arguments[1]), special_missing('B')));
    EXPECT_EQ(std::get<double>(s.arguments[2]), -1);
    EXPECT_EQ(std::get<double>(s.arguments[3]), 2);
    EXPECT_EQ(std::get<double>(s.arguments[4]), 3);
}

}  // namespace
}  // namespace qor::funcs::testing

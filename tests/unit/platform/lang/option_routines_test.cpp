// The option family: options read and set by a module, with kinds, aliases and refusals.
#include <cstring>
#include <string>

#include "lang_fixture.h"
#include "qorhost/option.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::lang::testing {

namespace {

// Reads and sets options through the kernel's C routine table and checks the status, the filled
// record and the logged message. Two small helpers fix the arguments that the tests do not vary,
// so a test passes a name, a value or a read mode. A read fills the caller's record, and a text
// value in it goes back through free_text of the same table. Values set through the table are also
// read back through the language's own options, which shows that both reach the same setting.
const qor_option_routines &options() {
    return *kernel::Host::current().kernel().option;
}

qor_status get(const std::string &name, qor_option_record &out,
               int32_t mode = QOR_OPTION_GET_VALUE) {
    return options().get(name.data(), name.size(), 0, 0, mode, &out, nullptr);
}

qor_status set(const std::string &name, const std::string &value) {
    return options().set(name.data(), name.size(), 0, 0, QOR_OPTION_SET_BY_PROGRAM, value.data(),
                         value.size(), nullptr);
}

using OptionRoutinesTest = LangTest;

}  // namespace

TEST_F(OptionRoutinesTest, KindsAndValues) {
    // The one record serves all reads of this test, so each check must come before the next get
    // overwrites it.
    qor_option_record r;
    ASSERT_EQ(get("notes", r), QOR_OK);
    EXPECT_EQ(r.kind, QOR_OPTION_BOOLEAN);
    EXPECT_EQ(r.value.boolean, 1);
    ASSERT_EQ(get("LS", r), QOR_OK);  // an alias reads the option under its full name
    EXPECT_EQ(r.kind, QOR_OPTION_INT32);
    EXPECT_STREQ(r.name, "LINESIZE");
    EXPECT_EQ(r.value.int32, 132);
    ASSERT_EQ(get("obs", r), QOR_OK);
    EXPECT_EQ(r.kind, QOR_OPTION_INT64);
    EXPECT_EQ(r.value.int64, INT64_MAX);
    ASSERT_EQ(get("missing", r), QOR_OK);
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(std::string(r.value.text, r.text_length), ".");
    // The text has to be released before the next get, because r holds the test's pointer to it
    // and the next read replaces that pointer.
    options().free_text(nullptr, r.value.text);
    ASSERT_EQ(get("work", r), QOR_OK);
    EXPECT_EQ(r.read_only, 1u);
    EXPECT_EQ(std::string(r.value.text, r.text_length), "/tmp");
    options().free_text(nullptr, r.value.text);
    ASSERT_EQ(get("cmplib", r, QOR_OPTION_GET_KIND), QOR_OK);
    EXPECT_EQ(r.value.text, nullptr);  // nothing to free before setting
}

TEST_F(OptionRoutinesTest, SettingFromTextAndRefusals) {
    qor_option_record r;
    // Set under the alias and read under the full name: the text "80" arrives as the int32 80, so
    // the routine converts by the kind of the option.
    EXPECT_EQ(set("ps", "80"), QOR_OK);
    ASSERT_EQ(get("pagesize", r), QOR_OK);
    EXPECT_EQ(r.value.int32, 80);
    EXPECT_EQ(set("mathtraps", "1"), QOR_OK);
    EXPECT_TRUE(language().options().flag("MATHTRAPS"));
    EXPECT_EQ(set("cmplib", "work.funcs"), QOR_OK);
    EXPECT_EQ(language().options().text("CMPLIB"), "work.funcs");

    struct Refusal {
        const char *name, *value;
        qor_status status;
        const char *message;
    } refusals[] = {
        {"nosuch", "1", QOR_ERR_NO_SUCH_OPTION, "ERROR: The option NOSUCH is not known."},
        {"ls", "80.5", QOR_ERR_OPTION_VALUE,
         "ERROR: Invalid value '80.5' for option LINESIZE: it must be an integer from 64 to 256."},
        {"ls", "1000", QOR_ERR_OPTION_VALUE,
         "ERROR: Invalid value '1000' for option LINESIZE: it must be an integer from 64 to 256."},
        {"source", "yes please", QOR_ERR_OPTION_VALUE,
         "ERROR: Invalid value 'yes please' for option SOURCE: a boolean option takes 1 or 0; "
         "write SOURCE or NOSOURCE."},
        {"encoding", "latin1", QOR_ERR_OPTION_READ_ONLY,
         "ERROR: The option ENCODING cannot be changed."},
        {"missing", "", QOR_ERR_OPTION_VALUE,
         "ERROR: Invalid value '' for option MISSING: it must be a single character."},
    };
    for (const Refusal &f : refusals) {
        // Clearing the log first means that a message from an earlier row cannot satisfy the check
        // for this one.
        log_.clear();
        EXPECT_EQ(set(f.name, f.value), f.status) << f.name;
        EXPECT_TRUE(logged(f.message)) << f.name << "\n" << log_text();
    }
    ASSERT_EQ(get("linesize", r), QOR_OK);
    EXPECT_EQ(r.value.int32, 132);  // refused values changed nothing
    // NOSOURCE is a spelling that the refusal message above recommends for statements, but the
    // routine does not take it as an option name. An empty name gets the same status.
    EXPECT_EQ(get("nosource", r), QOR_ERR_NO_SUCH_OPTION);
    EXPECT_EQ(get("", r), QOR_ERR_NO_SUCH_OPTION);
}

TEST_F(OptionRoutinesTest, TheDebugSettingIsAHostOption) {
    // Until the OPTIONS statement gives it a value, the setting reads as null rather than as an
    // empty string. The last check asks in lower case, so the name is matched without regard to
    // case.
    EXPECT_EQ(kernel().parse->setting("DEBUG"), nullptr);
    run("options debug='syn';\n");
    ASSERT_NE(kernel().parse->setting("DEBUG"), nullptr);
    EXPECT_STREQ(kernel().parse->setting("debug"), "syn");
}

}  // namespace qor::lang::testing

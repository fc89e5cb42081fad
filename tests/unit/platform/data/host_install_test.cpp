/*
 * Checks that an assembled host offers the data routines in its kernel, knows the texts of their
 * statuses, and logs why an open failed unless the caller reports it. One request is opened twice,
 * with and without that flag, so the single captured line has to come from the second open.
 */
#include <cstdio>

#include "cli/assembled_host.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class HostInstallTest : public DataTest {};

}  // namespace

TEST_F(HostInstallTest, TheHostOffersTheFamilyAndTextsForItsStatuses) {
    std::FILE *sink = std::tmpfile();
    qor::kernel::HostSettings settings;
    settings.log_stream = sink;
    qor::cli::AssembledHost assembled(settings);
    qor::kernel::Host &host = assembled.host();
    ASSERT_EQ(host.kernel().data, qor::data::data_routines());
    std::vector<std::string> lines;
    host.log().push_handler([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(host.messages().status_text(QOR_ERR_DS_OPTION_UNKNOWN),
              "ERROR: The data set option is not recognized.");
    EXPECT_EQ(host.messages().status_text(QOR_ERR_MEMBER_DAMAGED),
              "ERROR: The member is damaged or is not a data member of this host.");

    // Without QOR_OPEN_CALLER_REPORTS the host writes why an open failed.
    qor_open_request request;
    ASSERT_EQ(request_for(request, "absent", QOR_OPEN_INPUT), QOR_OK);
    qor_member *m = nullptr;
    EXPECT_EQ(host.kernel().data->open_member(&m, &request), QOR_ERR_MEMBER_NOT_FOUND);
    // request_for set the flag that keeps the host silent; clearing it changes nothing else that
    // this open depends on.
    request.flags = 0;
    EXPECT_EQ(host.kernel().data->open_member(&m, &request), QOR_ERR_MEMBER_NOT_FOUND);
    host.log().pop_handler();
    std::fclose(sink);
    ASSERT_EQ(lines.size(), 1u);
    // The report names the data set.
    EXPECT_EQ(lines[0], "ERROR: The data set WORK.ABSENT does not exist.");
}

/*
 * Checks that an assembled host offers this routine family on its kernel, that the message
 * catalogue has texts for the family's statuses, and that a function can be found through the
 * kernel's table.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/assembled_host.h"
#include "funcs/func_routines.h"
#include "qorhost/status.h"

namespace qor::funcs {
namespace {

TEST(FuncFamily, TheHostHangsItOnTheKernel) {
    // The host gets this stream for both of its outputs, so the inner block must destroy the host
    // before the stream is closed.
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        cli::AssembledHost assembled(kernel::HostSettings{"UTF-8", log, log});
        kernel::Host &host = assembled.host();
        ASSERT_EQ(host.kernel().func, func_routines());
        // The family's statuses have texts of their own in the catalogue.
        EXPECT_EQ(host.messages().status_text(QOR_ERR_ROUTINE_NOT_FOUND),
                  "ERROR: The function, format or informat was not found.");
        EXPECT_EQ(host.messages().status_text(QOR_INVALID_DATA),
                  "NOTE: Invalid data for the informat.");
        // The refusal names the function given as message parameter 2.
        ASSERT_EQ(host.kernel().messages->set_message_parameter(2, 3, 4, "LAG", 3), 0);
        EXPECT_EQ(host.messages().status_text(QOR_ERR_NOT_CALLABLE_HERE),
                  "ERROR: The function LAG cannot be called from here.");
        // The lower-case name shows that lookup ignores case; a return of 0 means found.
        qor_routine_handle h = 0;
        EXPECT_EQ(
            host.kernel().func->find_routine(nullptr, "sqrt", 4, QOR_ROUTINE_FUNCTION, nullptr, &h),
            0);
    }
    std::fclose(log);
}

}  // namespace
}  // namespace qor::funcs

/*
 * Records a failed write once per member: the mark is set each time, but the log line is built
 * only for the first failure.
 */
#include "data/write_failure.h"

#include <cstring>
#include <string>

#include "data/member.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

qor_status fail_write(Member &m, WriteStep step, int error_number, qor_status status) {
    if (status == QOR_OK) status = QOR_ERR_IO;
    bool first = !m.failed;
    m.failed = true;
    // Without a host there is no log, so the caller gets just the mark and the status.
    if (!first || !kernel::Host::exists()) return status;
    std::string line =
        "The member " + m.libref + "." + m.name + " could not be " +
        (step == WriteStep::write ? "written" : "replaced") + ": " +
        (error_number ? std::strerror(error_number) : "input or output error") + ". " +
        (m.existed ? "It stays as it was before it was opened." : "It was not created.");
    kernel::Host::current().log().error(line);
    return status;
}

}  // namespace qor::data

/*
 * Words the log line for a member whose records cannot be trusted, and gives the same status
 * whether or not a line was written.
 */
#include "data/damage_report.h"

#include <algorithm>
#include <string>

#include "data/member.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

qor_status report_damage(Member &m, MemberFile::Damage kind) {
    // Without a host there is no log to write to, and the flag then stays unset.
    if (m.damage_reported || !kernel::Host::exists()) return QOR_ERR_MEMBER_DAMAGED;
    m.damage_reported = true;
    std::string line = "The member " + m.libref + "." + m.name + " is damaged: ";
    const MemberFile &f = m.file;
    switch (kind) {
        case MemberFile::Damage::checksum: {
            // Blocks count from 0 inside and from 1 in the text. With 100 records a block and 250
            // in all, damaged block 2 is shown as block 3, observations 201 to 250; the minimum
            // cuts the last, partly filled block.
            uint64_t block = static_cast<uint64_t>(f.damaged_block());
            uint64_t first = block * f.block_records() + 1;
            uint64_t last = std::min(first + f.block_records() - 1, m.header.records);
            line += "block " + std::to_string(block + 1) + " (observations " +
                    std::to_string(first) + " to " + std::to_string(last) +
                    ") does not match its checksum.";
            break;
        }
        case MemberFile::Damage::counts:
            line += "its header counts " + std::to_string(m.header.deleted) +
                    " deleted observations, which its records do not hold.";
            break;
        case MemberFile::Damage::short_file:
            line += "it is shorter than its header says.";
            break;
        case MemberFile::Damage::none:
            line += "an observation has an unknown marker.";
            break;
    }
    kernel::Host::current().log().error(line + " Its observations are not read further.");
    return QOR_ERR_MEMBER_DAMAGED;
}

}  // namespace qor::data

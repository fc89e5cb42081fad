// What the data engine asks of the session around it, and tells it: the
// session's FIRSTOBS and OBS for inputs that give neither, and what every
// member that was read or written did, when it is closed.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::data {

struct MemberActivity {
    std::string_view data_set;  // LIB.MEMBER, upper case
    int64_t observations = 0;   // read: delivered in the longest pass; written: in the member
    int32_t variables = 0;      // written only
    bool created = false;       // written: opened for output (a new or replaced member)
};

class SessionLink {
  public:
    virtual ~SessionLink() = default;
    // The first and last observation an input delivers unless its own
    // FIRSTOBS= or OBS= say otherwise.
    virtual int64_t first_observation() const = 0;
    virtual int64_t last_observation() const = 0;
    // A member that was read from (one read at least) was closed.
    virtual void member_read(const MemberActivity &activity) = 0;
    // A member opened for writing was closed and replaced.
    virtual void member_written(const MemberActivity &activity) = 0;
};

// Installs the session (null: every input is read whole and nothing is told).
// The link must outlive its use.
void set_session_link(SessionLink *link);
SessionLink *session_link();

}  // namespace qor::data

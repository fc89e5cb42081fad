// The data engine's link to the language session: inputs take the FIRSTOBS
// and OBS options; a closed member that was read or written gets its note
// (while NOTES is on), and a member created becomes _LAST_.
#pragma once

#include "data/session_link.h"

namespace qor::lang {
class Language;
}

namespace qor::services {

class DataSession final : public data::SessionLink {
  public:
    explicit DataSession(lang::Language &language) : language_(language) {}

    int64_t first_observation() const override;
    int64_t last_observation() const override;
    void member_read(const data::MemberActivity &activity) override;
    void member_written(const data::MemberActivity &activity) override;

  private:
    lang::Language &language_;
};

}  // namespace qor::services

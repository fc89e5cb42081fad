// The data sets a DATA step writes. Each is built as a new member that
// replaces the old one only when the step ends well; a step that fails
// leaves every member it was replacing as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datastep/pdv.h"
#include "qorhost/data.h"

namespace qor::datastep {

class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { abandon(); }

    std::string spec;          // name and options as written
    std::string display_name;  // LIB.MEMBER

    // Opens the new member and defines the row's written variables in it.
    // False with `error` set.
    bool open(const ProgramDataVector &pdv, std::string &error);
    // Writes the row as one observation.
    qor_status write(const unsigned char *frame);
    // Closes the member, replacing the old one: a failure is logged by the
    // engine and answered here.
    qor_status commit();
    // Closes it without replacing anything.
    void abandon();

private:
    struct Field {
        int32_t number;  // in the member
        int32_t offset;  // in the frame
        int32_t length;
    };
    qor_member *member_ = nullptr;
    qor_observation_request request_{};
    std::vector<Field> fields_;
};

}  // namespace qor::datastep

// Libraries whose members are not member files: an engine attached to a
// library reference opens its members, lists and deletes them. An open
// member of such a library carries a backend that moves its observations;
// everything else about the member (variables, values, where clauses,
// options) is the data engine's own, whatever holds the observations.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/data.h"

namespace qor::data {

struct Member;

class MemberBackend {
public:
    virtual ~MemberBackend() = default;
    virtual const char *engine_name() const = 0;
    virtual qor_status read_next(Member &member, qor_observation_request *request) = 0;
    virtual qor_status rewind(Member &member, qor_observation_request *request) = 0;
    virtual qor_status update_current(Member &member) = 0;
    virtual qor_status append(Member &member, qor_observation_request *request) = 0;
    virtual qor_status delete_current(Member &member) = 0;
    // The layout of a new member is fixed (first observation or close).
    virtual qor_status create(Member &member) = 0;
    // Keeps what was written (or throws it away when the member failed).
    virtual qor_status close(Member &member) = 0;
};

class LibraryEngine {
public:
    virtual ~LibraryEngine() = default;
    // Opens a DATA member of the library (libref and member validated).
    virtual qor_status open_member(qor_open_request &request, std::string_view libref,
                                   std::string_view member, Member *&out) = 0;
    // The library's DATA members, upper case, in name order.
    virtual qor_status member_names(std::vector<std::string> &out) = 0;
    virtual qor_status member_exists(std::string_view member) = 0;
    virtual qor_status delete_member(std::string_view member) = 0;
};

// Attaches the engine of a library reference (upper case), replacing any;
// members already open keep what they hold.
void attach_library_engine(std::string libref, std::shared_ptr<LibraryEngine> engine);
void detach_library_engine(std::string_view libref);
// The engine of a library reference, or null for a library of member files.
std::shared_ptr<LibraryEngine> library_engine(std::string_view libref);
// Whether a library reference is assigned: WORK, directories or an engine's.
bool library_assigned(std::string_view libref);

}  // namespace qor::data

// Views: a stored, read-only definition over a data member (its source, a
// where clause and the variables kept). A view is a member of type VIEW, a
// small text file beside the data members:
//
//   QORVIEW 1
//   SOURCE LIB.MEMBER
//   WHERE clause text        (optional, one line)
//   KEEP NAME NAME ...       (optional)
//
// Opening a view for input opens its source with the view's where clause
// and variables; the caller's own options then apply to what the view
// delivers (KEEP=, DROP= and RENAME= name the view's variables, WHERE= is
// joined to the view's clause). A view is never opened for writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/member.h"
#include "qorhost/data.h"

namespace qor::data {

struct ViewDefinition {
    std::string source_libref;  // upper case
    std::string source_member;  // upper case
    std::string where;          // empty: every observation
    std::vector<std::string> keep;  // empty: every variable
};

// Validates the definition (its source opens for input with the clause and
// the variables) and stores it as the view libref.name, replacing an older
// view of that name. A data member of the same name is not replaced.
qor_status create_view(std::string_view libref, std::string_view name, const ViewDefinition &view);

// Reads a stored view; QOR_ERR_MEMBER_DAMAGED when the file is not one.
qor_status read_view(const std::string &path, ViewDefinition &out);

// True when an open of `request` should read through a view: the type is
// VIEW, or it is not given and the library has a view but no data member
// of the name. `view_path` receives the view's file.
bool opens_view(const qor_open_request &request, std::string &view_path);

// Opens the view at `view_path` as the request asks (input only).
qor_status open_view(qor_open_request &request, const std::string &view_path, Member *&out);

}  // namespace qor::data

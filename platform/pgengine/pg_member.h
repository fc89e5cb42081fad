// Open members of a PostgreSQL library. A reader streams the table through
// a server-side cursor in batches; a writer builds a new table with COPY in
// one transaction and, at close, puts it in the member's place and commits,
// so a failed or interrupted write leaves the old table as it was. Update
// mode rewrites, deletes and adds rows in one transaction that commits at
// close.
#pragma once

#include "data/member.h"
#include "pgengine/pg_library.h"

namespace qor::pgengine {

qor_status open_postgres_member(const PostgresLibrary &library, qor_open_request &request,
                                std::string_view libref, std::string_view member,
                                data::Member *&out);

}  // namespace qor::pgengine

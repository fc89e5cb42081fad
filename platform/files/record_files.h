// Record files: members of a library read and written as a stream of bytes.
// library.member.type names the file "member.type" (lower case) in the
// library's first directory; a blank library is WORK, a blank type FILE.
#pragma once

#include <string>

#include "qorhost/file.h"

namespace qor::files {

// The path of the member a request names; QOR_ERR_BAD_FILE_SPEC for names
// that are not valid, QOR_ERR_LIBREF_UNKNOWN for an unknown library.
qor_status record_file_path(const qor_recfile_request &request, std::string &path);

qor_status recfile_open(void *object, const qor_recfile_request *request);
qor_status recfile_read(qor_recfile *file, void *buffer, int32_t n);
qor_status recfile_write(qor_recfile *file, const void *data, size_t length);
qor_status recfile_note(qor_recfile *file, int32_t *position);
qor_status recfile_point(qor_recfile *file, int32_t position);
qor_status recfile_close(qor_recfile *file, int32_t reserved);

}  // namespace qor::files

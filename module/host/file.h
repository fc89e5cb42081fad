// Host file, directory, path and record-file wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/file.h"

namespace qor::host {

// Record operations further down go through the handle's own tables and not this one, which is why
// they call use() themselves.
inline const qor_file_routines *files() { return use(QOR_FAMILY_FILE)->file; }

// The [8] does not bind the compiler: the parameter is a plain pointer and no length follows, so
// the caller has to supply all eight bytes.
inline qor_status host_fileref_file_exists(const char name[8], const void *handle) {
    return files()->fileref_file_exists(name, handle);
}
inline qor_status host_fileref_delete_file(const char name[8], const void *handle) {
    return files()->fileref_delete_file(name, handle);
}
// The name is writable here, unlike in the two wrappers above, so the routine may store into it
// and a string literal will not compile.
inline qor_status host_fileref_assign_list(char name[8], const void *handle, const char device[8],
                                           const char *spec, size_t length) {
    // The four numbers and the eight-blank text are fixed, so callers can vary just the name,
    // handle, device and path text.
    return files()->fileref_assign_list(name, handle, device, spec, length, 0, 0, 1, 0,
                                        "        ");
}
inline qor_status host_file_info(qor_file *file, const char *name, const void *handle,
                                 uint32_t mask, qor_file_info *info) {
    return files()->file_info(file, name, handle, mask, 0, info);
}
inline qor_status host_dir_open(qor_dir **out, const char name[8], const void *handle) {
    return files()->dir_open(out, name, handle);
}
// The scan position lives in the caller's cursor, so the same variable has to be passed again to
// go on with a listing. No capacity is passed for name, so it needs the full QOR_PATH_BUFFER_SIZE
// bytes.
inline qor_status host_dir_read(int32_t *cursor, qor_dir *dir, char name[QOR_PATH_BUFFER_SIZE],
                                size_t *length, char scratch[8], uint32_t mask,
                                qor_file_info *info) {
    return files()->dir_read(cursor, dir, name, length, scratch, mask, info);
}
inline qor_status host_dir_has_member(qor_dir *dir, const char *name, size_t length) {
    return files()->dir_has_member(dir, name, length, "        ");
}
inline qor_status host_dir_close(qor_dir *dir) { return files()->dir_close(dir); }
// The name comes before the directory, the reverse of their order in a written path; both are
// character pointers with lengths, so a swap compiles.
inline qor_status host_path_join(char out[QOR_PATH_BUFFER_SIZE], size_t *length, const char *name,
                                 size_t name_length, const char *dir, size_t dir_length) {
    return files()->path_join(out, length, name, name_length, "        ", dir, dir_length);
}
// The two results stand on either side of the input path, each with its own length, and both
// buffers need the full size.
inline qor_status host_path_split(char a[QOR_PATH_BUFFER_SIZE], size_t *length_a,
                                  const char *path, size_t length,
                                  char b[QOR_PATH_BUFFER_SIZE], size_t *length_b) {
    return files()->path_split(a, length_a, path, length, b, length_b);
}
// No capacity is passed for out, so the caller has to make it large enough for the resulting path.
inline qor_status host_make_directory(char *out, size_t *length, const char *parent,
                                      size_t parent_length, const char *name,
                                      size_t name_length, const void *handle) {
    return files()->make_directory(out, length, parent, parent_length, name, name_length, 0,
                                   handle);
}
inline qor_status host_rename(const char *old_path, size_t old_length, const char *new_path,
                              size_t new_length, const void *handle) {
    return files()->rename(old_path, old_length, new_path, new_length, handle);
}
// params must hold seven integers; a shorter array would still compile, because just its address
// is passed.
inline qor_status host_file_open(qor_file **out, const char name[8], const void *handle,
                                 const int32_t params[7]) {
    return files()->file_open(out, name, handle, params);
}
// This and host_file_open both yield a qor_file, so the type does not tell which one was used. The
// caller has to remember it to choose between host_member_close and host_file_close.
inline qor_status host_member_open(qor_file **out, qor_dir *dir, const char *name, size_t length,
                                   const int32_t params[7]) {
    return files()->member_open(out, dir, name, length, "        ", params);
}
inline qor_status host_file_close(qor_file *file) { return files()->file_close(file); }
inline qor_status host_member_close(qor_file *file) { return files()->member_close(file); }
inline qor_status host_file_flush(qor_file *file) { return files()->file_flush(file); }

// Record operations belong to the open handle: reads and writes go through
// its layered table when it has one, positions always through its base.
inline qor_status host_record_read(qor_file *file, const char **data, int32_t *length,
                                   int32_t *carriage) {
    use(QOR_FAMILY_FILE);
    // The two tables expect different first arguments: the layered one gets the file itself, the
    // base one gets file->base. A null layered_ops means that the file has no layer.
    return file->layered_ops ? file->layered_ops->read(file, data, length, carriage)
                             : file->base_ops->read(file->base, data, length, carriage);
}
inline qor_status host_record_write(qor_file *file, const char *data, int32_t length,
                                    int32_t carriage) {
    use(QOR_FAMILY_FILE);
    // Makes the same choice as the read, so reads and writes on one handle pass through the same
    // layer.
    return file->layered_ops ? file->layered_ops->write(file, data, length, carriage)
                             : file->base_ops->write(file->base, data, length, carriage);
}
inline qor_status host_record_note(qor_file *file, void *position) {
    use(QOR_FAMILY_FILE);
    // The position is untyped and carries no size, so the caller must provide enough room for what
    // the base routine stores.
    return file->base_ops->note(file->base, position);
}
// Uses the same base table as host_record_note, so a noted position is understood here even when
// reads are layered.
inline qor_status host_record_point(qor_file *file, const void *position) {
    use(QOR_FAMILY_FILE);
    return file->base_ops->point(file->base, position);
}

inline qor_status host_recfile_open(void *object, const qor_recfile_request *request) {
    return files()->recfile_open(object, request);
}
// The count is a signed 32-bit value, while the write takes size_t. One read can therefore ask for
// at most 2147483647 bytes, and larger transfers need a loop.
inline qor_status host_recfile_read(qor_recfile *file, void *buffer, int32_t n) {
    return files()->recfile_read(file, buffer, n);
}
inline qor_status host_recfile_write(qor_recfile *file, const void *data, size_t length) {
    return files()->recfile_write(file, data, length);
}
// Positions here are plain int32_t values, not the untyped blocks that host_record_note fills, so
// the two kinds cannot be exchanged.
inline qor_status host_recfile_note(qor_recfile *file, int32_t *position) {
    return files()->recfile_note(file, position);
}
inline qor_status host_recfile_point(qor_recfile *file, int32_t position) {
    return files()->recfile_point(file, position);
}
// The second argument is fixed at 1, so callers get one way of closing.
inline qor_status host_recfile_close(qor_recfile *file) { return files()->recfile_close(file, 1); }

}  // namespace qor::host

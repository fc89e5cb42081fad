/*
 * External files, directories and record files.
 *
 * Files are reached through file references (8-byte blank-padded names, see
 * library.h); paths use "/" as the separator. Names of directory members are
 * single path components: a member name never leaves its directory.
 *
 * The environment arguments name the session the call is made for.
 */
#ifndef QORHOST_FILE_H
#define QORHOST_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host path buffers (joined paths, split parts, directory entry names). */
#define QOR_PATH_BUFFER_SIZE 260

/* Item masks of file information requests. */
#define QOR_INFO_PATH 0x01
#define QOR_INFO_DEVICE 0x08
#define QOR_INFO_SIZE 0x10
#define QOR_INFO_POSITION_SIZE 0x20
#define QOR_INFO_ATTRIBUTES 0x40
#define QOR_INFO_ALL 0xFFF

/* Attribute bits. */
#define QOR_ATTR_DIRECTORY 0x2
#define QOR_ATTR_SYMLINK 0x4 /* the entry is a symbolic link (never followed) */

/* Open-mode flags: the low four bits say how a file is opened. */
#define QOR_FILE_READ 0x1
#define QOR_FILE_WRITE 0x2
#define QOR_FILE_APPEND 0x4
#define QOR_FILE_UPDATE 0x8

/* Record-format flags the host acts on. */
#define QOR_RECFM_FIXED 0x008         /* records of exactly the record length */
#define QOR_RECFM_CARRIAGE 0x010      /* a carriage-control byte leads each record */
#define QOR_RECFM_ZERO_PADDING 0x400

/* What the host tells about a file. */
typedef struct qor_file_info {
    const char *path; /* not zero-terminated; host-owned until the next request */
    uint32_t path_length;
    uint32_t format_flags;
    int32_t record_length;
    char device[8]; /* blank-padded */
    double size;    /* bytes */
    uint32_t position_size;
    uint32_t attributes;
    uint32_t mode_flags;
    double modified; /* host date-time value: seconds since 1 January 1960 */
    char reserved[592 - 64];
} qor_file_info;

/* Record operations of an open file. */
typedef struct qor_record_ops {
    /* *data points at the record (host-owned until the next call); *length
     * is the maximum in and the record length out; *carriage the code. */
    qor_status (*read)(void *object, const char **data, int32_t *length, int32_t *carriage);
    qor_status (*write)(void *object, const char *data, int32_t length, int32_t carriage);
    qor_status (*note)(void *object, void *position);
    qor_status (*point)(void *object, const void *position);
} qor_record_ops;

/*
 * An open file. Record reads and writes go through `layered_ops` with the
 * file itself when it is set, otherwise through `base_ops` with `base`;
 * positions always use `base_ops` with `base`.
 */
typedef struct qor_file {
    const qor_record_ops *base_ops;
    void *base;
    const qor_record_ops *layered_ops;
} qor_file;

typedef struct qor_dir qor_dir; /* opaque open directory */

/* Record-file open request: a member of a library named library.member.type. */
typedef struct qor_recfile_request {
    char library[8];
    char reserved1[20];
    uint16_t member_length;
    char member[32];
    char type[8];
    char reserved2[14];
    uint32_t mode;
    uint32_t one;
    char reserved3[64];
    int32_t buffer_count;
    int32_t buffer_size;
    char reserved4[52];
} qor_recfile_request;

typedef struct qor_recfile qor_recfile; /* opaque open record file */

typedef struct qor_file_routines {
    /* 0 when the referenced file exists; QOR_FILE_NOT_FOUND when it does not. */
    qor_status (*fileref_file_exists)(const char fileref[8], const void *environment);
    /* Deletes the referenced file, or directory when it is empty. */
    qor_status (*fileref_delete_file)(const char fileref[8], const void *environment);
    /* Assigns a name to a file given by its location text: a path, or
     * "('dir1' 'dir2' ...)" for the first directory of the list that exists. */
    qor_status (*fileref_assign_list)(char fileref[8], const void *environment,
                                      const char device[8], const char *spec, size_t length,
                                      int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                      int32_t reserved4, const char reserved5[8]);
    /* By open file (file not null) or by name; fills the items of `mask`. */
    qor_status (*file_info)(qor_file *file, const char *fileref, const void *environment,
                            uint32_t mask, int32_t reserved, qor_file_info *info);
    qor_status (*dir_open)(qor_dir **out, const char fileref[8], const void *environment);
    /* One entry per call (never "." or ".."); QOR_END_OF_DIRECTORY after the
     * last. With mask QOR_INFO_DEVICE|QOR_INFO_SIZE|1, `info` is filled too. */
    qor_status (*dir_read)(int32_t *cursor, qor_dir *dir, char name[QOR_PATH_BUFFER_SIZE],
                           size_t *name_length, char scratch[8], uint32_t mask,
                           qor_file_info *info);
    qor_status (*dir_has_member)(qor_dir *dir, const char *name, size_t length,
                                 const char reserved[8]);
    qor_status (*dir_close)(qor_dir *dir);
    qor_status (*path_join)(char out[QOR_PATH_BUFFER_SIZE], size_t *out_length, const char *name,
                            size_t name_length, const char reserved[8], const char *dir,
                            size_t dir_length);
    /* `final_part` receives the last component, `dir_part` the rest. */
    qor_status (*path_split)(char final_part[QOR_PATH_BUFFER_SIZE], size_t *final_length,
                             const char *path, size_t length,
                             char dir_part[QOR_PATH_BUFFER_SIZE], size_t *dir_length);
    /* *out_length is the buffer size in and the path length out. */
    qor_status (*make_directory)(char *out, size_t *out_length, const char *parent,
                                 size_t parent_length, const char *name, size_t name_length,
                                 int32_t reserved, const void *environment);
    qor_status (*rename)(const char *old_path, size_t old_length, const char *new_path,
                         size_t new_length, const void *environment);
    /* params: mode flags, format flags, record length, four zero words. */
    qor_status (*file_open)(qor_file **out, const char fileref[8], const void *environment,
                            const int32_t params[7]);
    qor_status (*member_open)(qor_file **out, qor_dir *dir, const char *name, size_t length,
                              const char reserved[8], const int32_t params[7]);
    qor_status (*file_close)(qor_file *file);
    qor_status (*member_close)(qor_file *file);
    qor_status (*file_flush)(qor_file *file);

    /* Record files: `object` receives the handle in its first pointer field. */
    qor_status (*recfile_open)(void *object, const qor_recfile_request *request);
    /* 0 when exactly n bytes were placed in the buffer. */
    qor_status (*recfile_read)(qor_recfile *file, void *buffer, int32_t n);
    qor_status (*recfile_write)(qor_recfile *file, const void *data, size_t length);
    qor_status (*recfile_note)(qor_recfile *file, int32_t *position);
    qor_status (*recfile_point)(qor_recfile *file, int32_t position);
    qor_status (*recfile_close)(qor_recfile *file, int32_t reserved);
} qor_file_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_FILE_H */

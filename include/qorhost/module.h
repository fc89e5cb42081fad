/*
 * What a loadable procedure module hands the host.
 *
 * A module exports two entry points:
 *   const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);
 *   void vnvercn1(qor_build_info *out);
 * The host calls `mcn_main` once the module is loaded and finds the
 * procedure step function through the record's descriptor list.
 *
 * The records keep a fixed field order; integers have the widths shown and
 * pointers have native width.
 */
#ifndef QORHOST_MODULE_H
#define QORHOST_MODULE_H

#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_VERSION_EYECATCHER "QOR_Image_Information="
#define QOR_VERSION_MAGIC 0xB0BDEBEDu

typedef void (*qor_step_function)(void);

typedef struct qor_module_descriptor {
    uint16_t zero;        /* 0 */
    uint16_t all_ones;    /* 0xFFFF */
    uint32_t size_a;      /* 1024 */
    uint32_t size_b;      /* 1024 */
    char name[8];         /* module name, blank-padded: "qorplua " */
    uint32_t reserved;    /* 0 */
    qor_step_function step_function;
    uint32_t kind;        /* 3 */
    uint32_t host_number_1;
    uint32_t host_number_2;
    uint32_t flags;       /* 15 */
} qor_module_descriptor;

typedef struct qor_version_record {
    char eyecatcher[24];      /* QOR_VERSION_EYECATCHER and two zero bytes */
    uint32_t magic;           /* QOR_VERSION_MAGIC */
    uint32_t record_kind;     /* 8 */
    char release_short[6];    /* zero-padded */
    char release_full[20];    /* zero-padded */
    char build_date[12];      /* "Mmm dd yyyy" and a zero byte */
    char reserved[14];        /* zero */
    const qor_module_descriptor *const *descriptors; /* ended by a null pointer */
    const char *legal_notice;
    char level[4];            /* "001" */
} qor_version_record;

#define QOR_BUILD_INFO_FIELDS 26

/* Build information, copied out whole by vnvercn1. */
typedef struct qor_build_info {
    const char *release_full;
    const char *source_path;
    const char *empty;
    intptr_t build_time; /* seconds since 1970-01-01 00:00 UTC */
    const char *build_system[8]; /* entries 4 and 7 are empty texts */
    const char *patch_level;     /* "QOR_VERSION_HOTFIX_NUMBER=" and 39 blanks */
    const char *signature;       /* 50 characters */
    const char *image_description; /* "VERCON_IMAGE_DESCRIPTION=" and 40 blanks */
    const char *platform_code;   /* 5 characters */
    const char *build_date_time; /* "Fri Dec 18 09:55:00 UTC 2026" */
    const void *unused[8];       /* null */
    intptr_t last;               /* 0 */
} qor_build_info;

typedef const qor_version_record *(*qor_module_main)(qor_kernel *kernel, void *module_token);
typedef void (*qor_module_build_info)(qor_build_info *out);

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_MODULE_H */

/*
 * Status codes the host returns. The host's message catalogue holds a text
 * for every one of them.
 */
#ifndef QORHOST_STATUS_H
#define QORHOST_STATUS_H

#include <stdint.h>

#define QOR_STATUS(code) ((int32_t)(uint32_t)(code))

#define QOR_OK 0
/* Conditions (positive, compared after masking). */
#define QOR_END_OF_DATA 0x801
#define QOR_END_OF_DIRECTORY 0x802
#define QOR_FILEREF_NOT_ASSIGNED 0x1004 /* a file reference that is not assigned */

/* Failures. */
#define QOR_ERR_NO_MEMORY QOR_STATUS(0x80000801u)
#define QOR_ERR_BAD_ARGUMENT QOR_STATUS(0x80000802u)
#define QOR_ERR_NO_MACRO_ENVIRONMENT QOR_STATUS(0x80000803u)
#define QOR_ERR_NOT_FOUND QOR_STATUS(0x80000804u)
#define QOR_ERR_INTERNAL QOR_STATUS(0x80000805u)
#define QOR_ERR_NOT_SUPPORTED QOR_STATUS(0x80000806u)
#define QOR_ERR_NO_SUCH_OPTION QOR_STATUS(0x8000600du)
#define QOR_ERR_OPTION_VALUE QOR_STATUS(0x8000600eu)
#define QOR_ERR_OPTION_READ_ONLY QOR_STATUS(0x8000600fu)

/* The language runner, statement parser and submission handles. */
#define QOR_ERR_SYNTAX QOR_STATUS(0x80006010u)
#define QOR_ERR_BAD_GRAMMAR QOR_STATUS(0x80006011u)
#define QOR_ERR_NO_STEP QOR_STATUS(0x80006012u)
#define QOR_ERR_BLOCK_NOT_ENDED QOR_STATUS(0x80006013u)
#define QOR_ERR_BAD_HANDLE QOR_STATUS(0x80006014u)
#define QOR_ERR_SUBMIT_RUNNING QOR_STATUS(0x80006015u)

/* Library and file references. */
#define QOR_ERR_BAD_REFERENCE_NAME QOR_STATUS(0x80006020u)
#define QOR_ERR_PATH_NOT_FOUND QOR_STATUS(0x80006021u)
#define QOR_ERR_NOT_A_DIRECTORY QOR_STATUS(0x80006022u)
#define QOR_ERR_LIBREF_NOT_ASSIGNED QOR_STATUS(0x80006023u)
#define QOR_ERR_WORK_LIBRARY QOR_STATUS(0x80006024u)
#define QOR_ERR_FILEREF_NOT_ASSIGNED QOR_STATUS(0x80006025u)
#define QOR_ERR_BAD_PATH_LIST QOR_STATUS(0x80006026u)

/* Message group of the Lua procedure's numbered messages. */
#define QOR_LUA_MESSAGE_GROUP 926

#endif /* QORHOST_STATUS_H */

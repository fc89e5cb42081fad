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

/* Message group of the Lua procedure's numbered messages. */
#define QOR_LUA_MESSAGE_GROUP 926

#endif /* QORHOST_STATUS_H */

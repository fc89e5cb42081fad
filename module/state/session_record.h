// The session record: the Lua state of a host session and the host
// resources that live as long as it. It is allocated from its own pool, so
// closing the pool frees it.
#pragma once

#include <lua.hpp>

#include "qorhost/data.h"
#include "qorhost/kernel.h"
#include "qorhost/metadata.h"
#include "qorhost/zunc.h"

namespace qor::io {
class LiveSockets;
}

namespace qor::state {

// A host extension module loaded by the native-extension searcher.
struct ExtensionNode {
    qor_extension *module;
    ExtensionNode *next;
};

// A member opened through a data set handle and not yet closed. The list
// lives in the state's pool, so the members can still be closed after the
// state (and with it every handle) is gone.
struct OpenMember {
    qor_member *member;
    OpenMember *previous;
    OpenMember *next;
};

struct SessionRecord {
    lua_State *state;                    // null until created and after close
    qor_session *top_handle;             // top-level submission handle the state was made for
    qor_session *current_handle;         // submission handle of the running nesting level
    qor_session *print_target;           // the host session's print target
    qor_session *current_handle_result;  // what host_set_current_handle returned at step start
    qor_pool *pool;
    ExtensionNode *extensions;                     // in load order
    qor_metadata_connection *metadata_connection;  // from the first successful vupacore.init
    qor_extension *function_extension;             // "vnefnc"
    qor_extension *tcp_extension;
    qor_zunc_context *compiler_context;
    void *debugger_stream;
    qor_callback *debugger_writer;     // the log writer wrapped for the host
    qor_extension *runtime_extension;  // "vnlua"
    // The scratch buffer and its two cells, kept here so that they are
    // freed only once the state is closed: finalizers may still read.
    void *scratch_buffer;
    void *scratch_cell;
    void *scratch_length_cell;
    OpenMember *open_members;
    bool closing;                   // the state is being closed: nothing may run on it
    bool exit_requested;            // os.exit was called: the session ends
    bool collecting;                // the collection at the end of a step runs
    io::LiveSockets *live_sockets;  // sockets made and not closed (io/live_sockets.h)
};

}  // namespace qor::state

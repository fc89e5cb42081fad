/*
 * Keeps the tree of session objects and finds a session's data from either of two addresses, the
 * session object or its print target. Both addresses enter the index when a session is made and
 * leave it when the session is dropped. Handles are owned by a separate map, while parents and
 * children refer to each other by plain pointers, so removal has to unlink a handle before
 * destroying it.
 */
#include "lang/sessions.h"

#include <algorithm>

#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::lang {

Sessions::Sessions(qor_session &root) : root_(std::make_unique<SessionData>()) {
    root_->session = &root;
    root_->name = "SESSION";
    root_->env.session = &root;
    root_->print.session = &root;
    index_[&root] = root_.get();
    index_[&root_->print] = root_.get();
}

Sessions::~Sessions() = default;

SessionData *Sessions::find(const void *object) const {
    if (!object) return nullptr;
    // Only hits are remembered, so an address that was unknown once is looked up afresh after it
    // has been registered.
    if (object == last_object_) return last_data_;
    auto it = index_.find(object);
    if (it == index_.end()) return nullptr;
    last_object_ = object;
    last_data_ = it->second;
    return last_data_;
}

qor_status Sessions::create(void *owner, const void *parent, std::string name, qor_session **out) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    SessionData *up = nullptr;
    if (!parent) {
        up = root_.get();
    } else if (SessionData *d = find(parent); d && d->session == parent) {
        up = d;
    } else {
        // A run level of the current task: the handle belongs to that level's session.
        kernel::Host &host = kernel::Host::current();
        // The unknown pointer is only compared with the levels in the chain, not dereferenced. A
        // level whose session has no data here falls back to the host's session.
        for (qor_run_level *level = host.task().run_level; level; level = level->parent) {
            if (level != parent) continue;
            up = find(level->session);
            if (!up) up = root_.get();
            break;
        }
        if (!up && parent == &host.session_level()) up = root_.get();
    }
    if (!up) return QOR_ERR_BAD_HANDLE;
    auto data = std::make_unique<SessionData>();
    data->owned = std::make_unique<qor_session>(*up->session);
    data->session = data->owned.get();
    data->parent = up;
    data->name = std::move(name);
    data->owner = owner;
    data->env.session = data->session;
    data->print.session = data->session;
    up->children.push_back(data.get());
    index_[data->session] = data.get();
    index_[&data->print] = data.get();
    *out = data->session;
    // data.get() is still valid here: std::move is only a cast, and the pointer moves when the map
    // entry is assigned, after the key was read.
    owned_[data.get()] = std::move(data);
    return QOR_OK;
}

void Sessions::forget(SessionData &data) {
    // Iterates over a copy because each child erases itself from data.children.
    for (SessionData *child : std::vector<SessionData *>(data.children)) forget(*child);
    index_.erase(data.session);
    index_.erase(&data.print);
    // A later session may be allocated at the same address, so the remembered pair must not
    // survive the removal.
    last_object_ = nullptr;
    last_data_ = nullptr;
    if (data.parent) {
        auto &siblings = data.parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &data), siblings.end());
    }
    // Destroys data, so this has to come last.
    owned_.erase(&data);
}

void Sessions::free(qor_session *session) {
    SessionData *data = find(session);
    // The last test refuses a print target, which find would also accept.
    if (!data || data == root_.get() || data->session != session) return;
    forget(*data);
}

}  // namespace qor::lang

// Host session objects for code submission: the session of the host and
// the submission handles made under it. Each has a queue of lines, a macro
// environment and a print target.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/host.h"
#include "qorhost/kernel.h"

// A session's macro environment, as the macro routines hand it out.
struct qor_macro_env {
    qor_session *session;
    int access_depth = 0;
};

namespace qor::lang {

// The listing of a session, as print routines receive it.
struct PrintTarget {
    qor_session *session;
};

struct SessionData {
    qor_session *session = nullptr;
    std::unique_ptr<qor_session> owned;  // null for the host's own session
    SessionData *parent = nullptr;
    std::vector<SessionData *> children;
    std::string name;
    void *owner = nullptr;

    struct BufferedLine {
        std::string text;
        uint32_t cell = 0;
    };
    std::list<BufferedLine> buffered;  // buffered, not yet staged
    std::vector<std::string> queue;    // staged, in order
    bool begun = false;

    qor_macro_env env{};
    PrintTarget print{};
};

class Sessions {
  public:
    explicit Sessions(qor_session &root);
    ~Sessions();

    SessionData &root() { return *root_; }
    // The data of a session object or of a print target; null for anything else.
    SessionData *find(const void *object) const;
    // A handle under a run level of the current task, or under another handle.
    qor_status create(void *owner, const void *parent, std::string name, qor_session **out);
    // Frees a handle and the handles made under it; the host's session is never freed.
    void free(qor_session *session);
    size_t count() const { return index_.size() / 2; }
    // How often a submission stream was opened (begin) in this process, all handles together.
    uint64_t begins() const { return begins_; }
    void count_begin() { ++begins_; }

  private:
    void forget(SessionData &data);

    std::unique_ptr<SessionData> root_;
    std::map<const SessionData *, std::unique_ptr<SessionData>> owned_;
    std::unordered_map<const void *, SessionData *> index_;
    // The last object found: a module asks for the same one several times a call.
    mutable const void *last_object_ = nullptr;
    mutable SessionData *last_data_ = nullptr;
    uint64_t begins_ = 0;
};

}  // namespace qor::lang

// The whole host, put together: the kernel host with every routine family
// on its kernel object, the language services, the connections between
// the services, and the host's own procedures. The qor command runs on
// one; so do tests that need more than one service.
#pragma once

#include "kernel/host.h"
#include "lang/language.h"

namespace qor::cli {

class AssembledHost {
  public:
    explicit AssembledHost(kernel::HostSettings settings = {});
    ~AssembledHost();
    AssembledHost(const AssembledHost &) = delete;
    AssembledHost &operator=(const AssembledHost &) = delete;

    kernel::Host &host() { return host_; }
    // The Qor language services: runner, macro processor, options, submission handles.
    lang::Language &language() { return language_; }

  private:
    kernel::Host host_;
    lang::Language language_;  // after the host: it uses the host's kernel object
};

}  // namespace qor::cli

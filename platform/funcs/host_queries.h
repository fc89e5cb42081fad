// What the host-information functions (EXIST, FEXIST, GETOPTION, SYMGET)
// ask of the rest of the host. The host installs its implementation once
// its services are up; until then these functions answer "not there"
// with the condition QOR_SERVICE_UNAVAILABLE.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qor::funcs {

class HostQueries {
  public:
    virtual ~HostQueries() = default;
    // A library member "LIB.NAME" (or "NAME" in WORK) of a type such as "DATA".
    virtual bool member_exists(std::string_view member, std::string_view type) = 0;
    // The external file a logical name (file reference) points to exists.
    virtual bool file_reference_exists(std::string_view file_reference) = 0;
    // A system option's value as text: its full length (it may exceed
    // `capacity`; only `capacity` bytes are written), or nothing when there
    // is no such option.
    virtual std::optional<size_t> option_value(std::string_view name, char *out,
                                               size_t capacity) = 0;
    // A macro variable's value, the same way.
    virtual std::optional<size_t> macro_value(std::string_view name, char *out,
                                              size_t capacity) = 0;
};

// Installs the host's implementation (null removes it); returns the one before.
HostQueries *install_host_queries(HostQueries *queries);
HostQueries *host_queries();

}  // namespace qor::funcs

// Tables of an ICU converter, read once when a handle is made: what a short
// byte sequence decodes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct UConverter;

namespace qor::text {

struct ConverterCloser {
    void operator()(UConverter *c) const;
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at any invalid or unmapped sequence; null when ICU
// does not know the name.
Converter open_converter(const std::string &name);

// The single code point that exactly these bytes decode to, or -1.
int32_t decode_one(UConverter *converter, const char *bytes, size_t length);

}  // namespace qor::text

// Transcoding between the session encoding and the host's wide characters.
// UTF-8 and single-byte encodings take fast paths of their own; any other
// encoding goes through an ICU converter.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "qorhost/transcode.h"

namespace qor::transcode {

class SessionTranscoder {
public:
    // Null when ICU knows no encoding of that name.
    static std::unique_ptr<SessionTranscoder> for_encoding(std::string_view encoding);
    ~SessionTranscoder();

    // As the routines of qorhost/transcode.h, lengths in bytes.
    qor_status to_wide(const char *text, size_t length, qor_wchar *out, size_t capacity_bytes,
                       size_t *out_bytes) const;
    qor_status from_wide(const qor_wchar *text, size_t bytes, char *out, size_t capacity,
                         size_t *out_length) const;

    enum class Kind { utf8, single_byte, other };
    Kind kind() const { return kind_; }

private:
    SessionTranscoder() = default;

    Kind kind_ = Kind::utf8;
    std::string name_;
    // Single-byte encodings: byte to unit, and unit to byte (0 = none, except for unit 0).
    std::array<qor_wchar, 256> to_unit_{};
    std::unique_ptr<unsigned char[]> from_unit_;
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

// Sets the encoding the kernel's routines convert for; false, and the
// previous one kept, when the name is unknown.
bool set_session_encoding(std::string_view encoding);

const qor_transcode_routines *transcode_routines();

}  // namespace qor::transcode

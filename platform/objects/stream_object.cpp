// The stream class: bytes written to a file. Methods Write (any number of
// positional values) and Close; attributes Name, Size and Open; the fixed
// slots write bytes, set options and close for the host's own users.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "objects/host_classes.h"
#include "objects/symbols.h"
#include "qorhost/status.h"

namespace qor::objects {

namespace {

// Option codes of the fixed option slot.
constexpr int32_t kOptionFlushEachWrite = 3;  // 1: every write reaches the file at once
constexpr int32_t kOptionBoundedWrites = 4;   // 1: one write takes at most the chunk size
constexpr int32_t kOptionChunkSize = 10;      // bytes, at least 1

// A non-null `file` is what makes a stream open, and the write paths test it before they touch it.
// The object owns the handle, so destroying a stream that was not closed closes it and drops the
// result of that close.
struct Stream : qor_object {
    using qor_object::qor_object;
    ~Stream() override {
        if (file) std::fclose(file);
    }
    std::FILE *file = nullptr;
    std::string name;
    // Bytes accepted by fwrite since the file was opened, counting those still in the C library's
    // buffer.
    int64_t size = 0;
    bool flush_each_write = false;
    bool bounded_writes = false;
    // Matters only while bounded_writes is on. It stays at 1 or more: with 0, put_bytes would
    // succeed without taking anything and put_all would never end.
    size_t chunk_size = 4096;
};

Stream &stream(qor_object *object) {
    return *static_cast<Stream *>(object);
}

// Writes up to `length` bytes; answers how many the stream took.
qor_status put_bytes(Stream &s, const char *bytes, size_t length, size_t &taken) {
    taken = 0;
    if (!s.file) return QOR_ERR_STREAM_CLOSED;
    // With bounded writes on and a chunk of 4096, a length of 10000 gives 4096 here; the caller
    // gets QOR_OK with `taken` at 4096 and has to offer the rest again.
    size_t want = s.bounded_writes && length > s.chunk_size ? s.chunk_size : length;
    taken = std::fwrite(bytes, 1, want, s.file);
    // Added before the error checks, so the part of a short write that was accepted still counts.
    s.size += static_cast<int64_t>(taken);
    if (taken < want) return QOR_ERR_IO;
    if (s.flush_each_write && std::fflush(s.file) != 0) return QOR_ERR_IO;
    return QOR_OK;
}

// Repeats put_bytes until nothing is left, so a bounded stream still receives the whole value:
// 10000 bytes with a chunk of 4096 go as 4096, 4096 and 1808.
qor_status put_all(Stream &s, const char *bytes, size_t length) {
    while (length) {
        size_t taken = 0;
        qor_status status = put_bytes(s, bytes, length, taken);
        if (status < 0) return status;
        bytes += taken;
        length -= taken;
    }
    return QOR_OK;
}

// Method Write: each positional value in turn, texts as they are, numbers
// in decimal, booleans as true or false.
qor_status write_method(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    Stream &s = stream(object);
    // Tested here too, because a call with no values or only empty texts never reaches put_bytes
    // and would succeed on a closed stream.
    if (!s.file) return QOR_ERR_STREAM_CLOSED;
    // Room for both formats below, so snprintf does not cut and its answer is the exact length.
    char number[64];
    for (size_t i = 0; i < count; ++i) {
        const qor_object_arg &a = args[i];
        qor_status status = QOR_OK;
        switch (a.type) {
            case QOR_ARG_TEXT:
                status = put_all(s, a.text, a.length);
                break;
            case QOR_ARG_INTEGER: {
                int n = std::snprintf(number, sizeof number, "%d", a.value.integer);
                status = put_all(s, number, static_cast<size_t>(n));
                break;
            }
            case QOR_ARG_FLOAT: {
                // Fifteen significant digits keep decimal fractions short: 0.1 comes out as 0.1,
                // not 0.10000000000000001.
                int n = std::snprintf(number, sizeof number, "%.15g", a.value.number);
                status = put_all(s, number, static_cast<size_t>(n));
                break;
            }
            case QOR_ARG_BOOLEAN:
                status = a.boolean ? put_all(s, "true", 4) : put_all(s, "false", 5);
                break;
            default:
                // Values before the refused one are already written and stay so.
                return QOR_ERR_OBJECT_ARGUMENT;
        }
        if (status < 0) return status;
    }
    return QOR_OK;
}

qor_status close_stream(qor_object *object, void *, intptr_t, size_t, qor_object_arg *) {
    Stream &s = stream(object);
    if (!s.file) return QOR_ERR_STREAM_CLOSED;
    int result = std::fclose(s.file);
    // Cleared even when fclose fails, since the handle is invalid afterwards and the destructor
    // would otherwise close it a second time.
    s.file = nullptr;
    return result == 0 ? QOR_OK : QOR_ERR_IO;
}

// Fixed write slot: one text record; its integer field answers the bytes taken.
qor_status write_slot(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    if (count != 1 || args[0].type != QOR_ARG_TEXT) return QOR_ERR_OBJECT_ARGUMENT;
    size_t taken = 0;
    qor_status status = put_bytes(stream(object), args[0].text, args[0].length, taken);
    // Answered on failure as well, so the caller learns how much of a partial write went through.
    args[0].value.integer = static_cast<int32_t>(taken);
    return status;
}

qor_status option_slot(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    if (count != 2 || args[0].type != QOR_ARG_INTEGER || args[1].type != QOR_ARG_INTEGER)
        return QOR_ERR_OBJECT_ARGUMENT;
    Stream &s = stream(object);
    int32_t value = args[1].value.integer;
    switch (args[0].value.integer) {
        case kOptionFlushEachWrite:
            s.flush_each_write = value != 0;
            return QOR_OK;
        case kOptionBoundedWrites:
            s.bounded_writes = value != 0;
            return QOR_OK;
        case kOptionChunkSize:
            if (value < 1) return QOR_ERR_OBJECT_ARGUMENT;
            s.chunk_size = static_cast<size_t>(value);
            return QOR_OK;
        default:
            return QOR_ERR_NOT_SUPPORTED;
    }
}

qor_status attributes(qor_object *object, void *, intptr_t, size_t count, qor_object_arg *args) {
    Stream &s = stream(object);
    SymbolTable &symbols = SymbolTable::instance();
    // make_class has registered these names, so intern only looks up their ids here.
    const int32_t name = symbols.intern("Name"), size = symbols.intern("Size"),
                  open = symbols.intern("Open");
    // Brings the file up to the size reported below; a closed stream skips this and still answers
    // its attributes.
    if (s.file && std::fflush(s.file) != 0) return QOR_ERR_IO;
    for (size_t i = 0; i < count; ++i) {
        qor_object_arg &a = args[i];
        if (a.symbol == name) {
            write_text(*object, a, s.name);
        } else if (a.symbol == size) {
            a.type = QOR_ARG_FLOAT;  // a file may outgrow 32 bits
            a.value.number = static_cast<double>(s.size);
        } else if (a.symbol == open) {
            a.type = QOR_ARG_BOOLEAN;
            a.boolean = s.file != nullptr;
        } else {
            return QOR_ERR_UNKNOWN_ATTRIBUTE;
        }
    }
    return QOR_OK;
}

ClassRecord make_class() {
    ClassRecord c;
    c.name = "Stream";
    c.parent = &base_class();
    c.slots[QOR_SLOT_ATTRIBUTES] = {attributes, nullptr};
    // The slot makes one put_bytes call and may take only part of a text, while the Write method
    // loops until all of it is taken.
    c.slots[QOR_SLOT_WRITE] = {write_slot, nullptr};
    c.slots[QOR_SLOT_OPTION] = {option_slot, nullptr};
    c.slots[QOR_SLOT_CLOSE] = {close_stream, nullptr};
    SymbolTable &symbols = SymbolTable::instance();
    c.methods[symbols.intern("Write")] = {write_method, nullptr, 0};
    c.methods[symbols.intern("Close")] = {close_stream, nullptr, 0};
    // Registered now so that SymbolTable::find knows the attribute names before anyone asks for an
    // attribute.
    for (const char *attribute : {"Name", "Size", "Open"}) symbols.intern(attribute);
    return c;
}

}  // namespace

const ClassRecord &stream_class() {
    static const ClassRecord record = make_class();
    return record;
}

qor_object *make_stream(const std::string &path, std::string &error) {
    auto s = std::make_unique<Stream>(stream_class());
    // The C standard does not oblige fopen to set errno; clearing it keeps a stale code out of the
    // message, and EIO stands in when none was set.
    errno = 0;
    // Truncates an existing file, which is why `size` may start at 0; binary mode leaves line ends
    // alone.
    s->file = std::fopen(path.c_str(), "wb");
    if (!s->file) {
        error = std::strerror(errno ? errno : EIO);
        return nullptr;
    }
    s->name = path;
    return ObjectRegistry::instance().adopt(std::move(s));
}

}  // namespace qor::objects

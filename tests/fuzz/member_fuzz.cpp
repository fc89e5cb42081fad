// The data file reader. The input is first taken as a whole member file;
// then as a header payload (two length bytes, the payload) and record bytes,
// from which a member with sound checksums is built, so that the fuzzer
// reaches the header decoder and the record reader past the checksums. Each
// member is printed and described by PROC PRINT and PROC CONTENTS.
#include <unistd.h>

#include <string>

#include "data/member_file.h"
#include "data/member_header.h"
#include "fuzz_host.h"
#include "qorhost/status.h"

namespace {

void read_member(qor::fuzz::FuzzHost &host) {
    host.run("proc print data=work.fz; run;\nproc contents data=work.fz; run;\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qor::fuzz::FuzzHost &host = qor::fuzz::FuzzHost::get(false);
    std::string path = host.write_file("fz.qdat", data, size);
    read_member(host);
    if (size < 2) return 0;
    size_t length = data[0] | size_t(data[1]) << 8;
    if (length > size - 2) return 0;
    qor::data::MemberHeader header;
    if (qor::data::decode_header(data + 2, length, header) != QOR_OK) return 0;
    ::unlink(path.c_str());
    // The records as given, the forged counts kept: the reader must hold
    // to what the file really has.
    qor::data::MemberHeader stored = header;
    qor::data::MemberFile file;
    if (file.create(path, stored, 1 << 16) != QOR_OK) return 0;
    const uint8_t *records = data + 2 + length;
    size_t stride = header.record_length + 1;
    size_t count = (size - 2 - length) / stride;
    for (size_t i = 0; i < count; ++i)
        if (file.append(i, records + i * stride) != QOR_OK) return 0;
    if (file.write_header(header) != QOR_OK) return 0;
    file.close();
    read_member(host);
    return 0;
}

/*
 * Reads and writes ZUNC members as line-oriented text and counts the stores this process makes.
 * Storing reads the member's present definitions, replaces those of the same package and name, and
 * writes the whole member anew through a temporary file; reading stops at the first malformed
 * line. The escaping keeps each statement on one physical line, which the statement counts rely
 * on. A successful store moves the generation on, and a context opened earlier sees from it that
 * it is stale.
 */
#include "zunc/library.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "data/libraries.h"
#include "kernel/names.h"
#include "qorhost/status.h"

namespace qor::zunc {

namespace {

constexpr char kMagic[] = "QORZUNC 1";
// Starts at 1, so a context whose generation is still the default 0 does not count as current.
uint64_t g_generation = 1;

// The backslash itself is escaped too; otherwise a statement holding a real backslash followed by
// n would come back with a newline.
std::string escape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

qor_status read_file(const std::string &path, std::vector<Definition> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return QOR_ERR_MEMBER_NOT_FOUND;
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return QOR_ERR_MEMBER_DAMAGED;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word, kind;
        Definition d;
        long count = -1;
        // The upper limit keeps a forged count from driving the loop below for long.
        if (!(head >> word >> kind >> d.package >> d.name >> count) || word != "DEFINE" ||
            (kind != "FUNCTION" && kind != "SUBROUTINE") || count < 1 || count > 1000000)
            return QOR_ERR_MEMBER_DAMAGED;
        d.subroutine = kind == "SUBROUTINE";
        for (long i = 0; i < count; ++i) {
            if (!std::getline(in, line)) return QOR_ERR_MEMBER_DAMAGED;
            size_t space = line.find(' ');
            char *end = nullptr;
            long number = std::strtol(line.c_str(), &end, 10);
            // The number has to end exactly at the first space: in "12 x = 1;" both are at offset
            // 2, and the statement is "x = 1;".
            if (space == std::string::npos || end != line.c_str() + space) return QOR_ERR_MEMBER_DAMAGED;
            d.statements.push_back({unescape(line.substr(space + 1)), static_cast<int>(number)});
        }
        // Definitions read before a damaged line stay in out, so callers must look at the status
        // before using it.
        out.push_back(std::move(d));
    }
    return QOR_OK;
}

}  // namespace

uint64_t library_generation() { return g_generation; }

qor_status read_definitions(std::string_view libref, std::string_view member,
                            std::vector<Definition> &out) {
    std::string path;
    qor_status status = data::resolve_member_path(libref.empty() ? "WORK" : libref, member, "ZUNC", path);
    if (status != QOR_OK) return status;
    return read_file(path, out);
}

qor_status store_definitions(std::string_view libref, std::string_view member,
                             const std::vector<Definition> &definitions) {
    if (libref.empty()) libref = "WORK";
    std::string path;
    qor_status status = data::resolve_member_path(libref, member, "ZUNC", path, data::PathUse::new_member);
    if (status != QOR_OK) return status;
    std::vector<Definition> kept;
    status = read_file(path, kept);
    if (status == QOR_ERR_MEMBER_NOT_FOUND) kept.clear();
    else if (status != QOR_OK) return status;  // a damaged member is never overwritten
    for (const Definition &d : definitions) {
        // Definitions pushed earlier in this loop are searched as well, so of two given with the
        // same package and name the later one is stored.
        std::erase_if(kept, [&](const Definition &k) {
            return kernel::same_name(k.package, d.package) && kernel::same_name(k.name, d.name);
        });
        kept.push_back(d);
    }
    std::string text = std::string(kMagic) + "\n";
    for (const Definition &d : kept) {
        text += "DEFINE " + std::string(d.subroutine ? "SUBROUTINE " : "FUNCTION ") + d.package +
                " " + d.name + " " + std::to_string(d.statements.size()) + "\n";
        for (const compiler::SourceStatement &s : d.statements)
            text += std::to_string(s.line) + " " + escape(s.text) + "\n";
    }
    // Written beside the member and renamed over it, so a reader never sees half of it.
    std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) return QOR_ERR_IO;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The flush stands first so that it runs even after a short write; a full disk may show only
    // here or in fclose.
    written = std::fflush(f) == 0 && written;
    if (std::fclose(f) != 0) written = false;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return QOR_ERR_IO;
    }
    // Reached only after the rename, so a failed store leaves open contexts current.
    ++g_generation;
    return QOR_OK;
}

}  // namespace qor::zunc

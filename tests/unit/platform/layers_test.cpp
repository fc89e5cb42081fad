// The host's layers (platform/README.md): a folder of platform/ includes
// its own headers, the kernel contract and the folders below it, never one
// above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks that the source folders of the host include only what a table of layers allows them. One
// function judges a single line: it takes the folder a quoted include reaches and returns its name
// if the including folder may not use it. The first test feeds that function sample lines, and the
// second walks the platform folder and applies it to each line of the headers and sources. The
// second test also fails for a folder that the table does not list and for a listed one in which
// no include was found. This set names the folders that cli may reach.
const std::set<std::string> kEverything = {
    "kernel", "expr",     "text", "funcs",     "data", "lang",    "zunc",     "ext",      "system",
    "files",  "registry", "net",  "transcode", "xml",  "objects", "compiler", "services", "procs",
    "metadata", "stats", "datastep", "pgengine"};

// What each folder may include besides itself and qorhost/.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"kernel", {}},
    {"expr", {}},
    {"text", {}},
    {"stats", {}},
    {"funcs", {"kernel"}},
    {"data", {"kernel", "expr"}},
    {"lang", {"kernel"}},
    {"compiler", {"kernel", "expr"}},
    {"zunc", {"kernel", "expr", "data", "compiler"}},
    {"registry", {"kernel"}},
    {"net", {"kernel"}},
    {"transcode", {"kernel"}},
    {"xml", {"kernel"}},
    {"objects", {"kernel"}},
    {"ext", {"kernel", "text", "net", "transcode", "xml"}},
    {"system", {"kernel", "funcs"}},
    {"files", {"kernel", "expr", "data"}},
    {"metadata", {"kernel", "expr", "data", "net"}},
    {"services", {"kernel", "expr", "funcs", "data", "lang", "zunc"}},
    {"procs", {"kernel", "expr", "funcs", "data", "lang", "compiler", "zunc", "stats"}},
    {"datastep", {"kernel", "expr", "funcs", "data", "lang", "compiler"}},
    {"pgengine", {"kernel", "expr", "data"}},
    {"cli", kEverything},
};

// The folder a quoted #include line of `folder` reaches and may not: empty
// when the line is allowed or includes nothing of ours.
std::string refused_include(const std::string &folder, const std::string &line) {
    // Blanks are allowed around the # and after the word include, but the anchor at the line start
    // keeps out lines that begin with //. Includes in angle brackets do not match. The backslash
    // before the last quote is needed: without it, the bracket and quote together would end the
    // raw string early.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]*)\")");
    std::smatch m;
    if (!std::regex_search(line, m, include)) return {};
    std::string path = m[1];
    size_t slash = path.find('/');
    if (slash == std::string::npos) return {};  // beside the including file
    // The first part of the path decides: "kernel/log.h" reaches kernel. A path such as
    // "../lang/runner.h" gives "..", which no row of the table lists, so going up and across is
    // refused as well.
    std::string reached = path.substr(0, slash);
    if (reached == folder || reached == "qorhost") return {};
    // Only the folder's own row counts, and rows are not followed further: system lists kernel
    // itself although funcs, which it may use, already does. A folder without a row may reach
    // nothing but itself and qorhost.
    auto rule = kMayInclude.find(folder);
    if (rule != kMayInclude.end() && rule->second.count(reached)) return {};
    return reached;
}

TEST(Layers, IncludesAreJudgedByTheFolderTheyReach) {
    const struct {
        const char *folder;
        const char *line;
        // The folder name the function should return, or an empty string when the line is allowed.
        const char *refused;
    } cases[] = {
        {"kernel", R"(#include "kernel/log.h")", ""},
        {"kernel", R"(#include "qorhost/print.h")", ""},
        {"kernel", R"(#include "funcs/best.h")", "funcs"},
        {"kernel", R"(#include "lang/language.h")", "lang"},
        {"expr", R"(#include "kernel/names.h")", "kernel"},
        {"funcs", R"(#include "kernel/messages.h")", ""},
        {"funcs", R"(#include "data/engine.h")", "data"},
        {"data", R"(#include "expr/program.h")", ""},
        {"data", R"(#include "lang/runner.h")", "lang"},
        {"data", R"(  #  include "lang/step_context.h" // spaced)", "lang"},
        {"data", R"(#include "../lang/runner.h")", ".."},
        {"data", R"(#include "byte_io.h")", ""},
        {"data", R"(#include <vector>)", ""},
        {"data", R"(// #include "lang/runner.h")", ""},
        {"lang", R"(#include "procs/host_procedures.h")", "procs"},
        {"procs", R"(#include "lang/language.h")", ""},
        {"procs", R"(#include "cli/assembled_host.h")", "cli"},
        {"services", R"(#include "procs/listing.h")", "procs"},
        {"cli", R"(#include "procs/host_procedures.h")", ""},
        {"cli", R"(#include "nowhere/thing.h")", "nowhere"},
        {"unlisted", R"(#include "kernel/host.h")", "kernel"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refused_include(c.folder, c.line), c.refused) << c.folder << ": " << c.line;
}

TEST(Layers, NoFileOfTheHostIncludesALayerAboveIt) {
    const fs::path platform = QOR_TEST_PLATFORM_DIR;
    ASSERT_TRUE(fs::is_directory(platform)) << platform;
    std::map<std::string, int> includes_seen;
    // Violations are gathered into one text, so a single failure at the end lists them all with
    // file and line.
    std::string refusals;
    for (const fs::directory_entry &entry : fs::directory_iterator(platform)) {
        if (!entry.is_directory()) continue;
        const std::string folder = entry.path().filename();
        // A new folder has to be given a row in the table, otherwise the test fails here.
        EXPECT_TRUE(kMayInclude.count(folder)) << "platform/" << folder << " has no layer";
        // Indexing alone adds the folder with a count of 0.
        includes_seen[folder];
        for (const auto &file : fs::recursive_directory_iterator(entry.path())) {
            const std::string ext = file.path().extension();
            if (ext != ".h" && ext != ".cpp") continue;
            std::ifstream in(file.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                // Counts quoted includes whether or not they are allowed, as proof that the folder
                // was really read; a wrong path or an empty folder would otherwise pass without a
                // single check.
                if (line.find("#include \"") != std::string::npos) ++includes_seen[folder];
                std::string reached = refused_include(folder, line);
                if (!reached.empty())
                    refusals += fs::relative(file.path(), platform).string() + ":" +
                                std::to_string(number) + " includes " + reached + "/\n";
            }
        }
    }
    EXPECT_EQ(refusals, "");
    // Every folder of the table exists and was read.
    for (const auto &[folder, allowed] : kMayInclude)
        EXPECT_GT(includes_seen[folder], 0) << "nothing read in platform/" << folder;
}

}  // namespace

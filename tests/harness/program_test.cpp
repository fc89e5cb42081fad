// Runs the real qor on one .qor program and checks what it leaves against
// the program's .expect file. See tests/programs/README.md for the format.
//
//   program_test QOR_BINARY PROGRAM.qor

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A directive that is checked after the run. kind is the text before the first colon and text is
// the rest less one leading space, so "log-has: a:b" gives kind "log-has" and text "a:b". line
// counts from 1 and serves the failure messages.
struct Expectation {
    std::string kind;  // directive name
    std::string text;
    int line;
};

// A file that cannot be opened gives an empty list, so a missing log or listing shows up as
// unmatched expectations. A trailing carriage return is dropped, so files with either kind of line
// ending compare equal.
std::vector<std::string> read_lines(const fs::path &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split_words(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// No program here writes files this large: one that runs away writing its
// log is stopped by the limit (SIGXFSZ) instead of filling the disk.
constexpr rlim_t kMaxFileBytes = rlim_t{256} << 20;

// Runs qor with stdout and stderr captured into files; returns the exit status.
int run_qor(const std::vector<std::string> &args, const fs::path &dir,
            const std::vector<std::string> &env, const fs::path &out, const fs::path &err,
            const std::string &stdin_file) {
    // The child ends in execv or _exit on each path. _exit keeps a failed child from returning
    // into main and from flushing stdio buffers copied from the parent.
    pid_t pid = fork();
    if (pid == 0) {
        // This changes how relative paths resolve for everything below, which is why main passes
        // absolute paths for the binary, the program and the captured files.
        if (chdir(dir.c_str()) != 0) _exit(127);
        rlimit files{kMaxFileBytes, kMaxFileBytes};
        if (setrlimit(RLIMIT_FSIZE, &files) != 0) _exit(127);
        FILE *o = std::freopen(out.c_str(), "w", stdout);
        FILE *e = std::freopen(err.c_str(), "w", stderr);
        FILE *i = std::freopen(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), "r", stdin);
        if (!o || !e || !i) _exit(127);
        // putenv keeps the pointer instead of copying the string. That works here because env
        // outlives the child's code up to execv.
        for (const std::string &kv : env) putenv(const_cast<char *>(kv.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal becomes 128 plus its number, as shells report it: a segmentation fault
    // (11) gives 139, which an "exit: 139" directive can expect.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Collects failures instead of stopping at the first, so that one run reports every mismatch.
struct Checker {
    std::vector<std::string> failures;

    void fail(const Expectation &e, const std::string &why) {
        failures.push_back("expect line " + std::to_string(e.line) + " (" + e.kind + ": " +
                           e.text + "): " + why);
    }

    // Ordered matching: each positive expectation must match a line after the
    // line the previous one matched.
    void check_stream(const std::vector<Expectation> &all, const std::string &prefix,
                      const std::vector<std::string> &lines, const std::string &label) {
        // Index of the first line still open for matching. Because it counts the lines passed, it
        // is also the 1-based number of the last matched line, or 0 before a match.
        size_t at = 0;
        for (const Expectation &e : all) {
            if (e.kind.rfind(prefix, 0) != 0) continue;
            // What follows the prefix picks the comparison: nothing for a whole line, "-has" for a
            // substring, "~" for a regular expression, "-none" for absence and "-next" for
            // adjacency.
            std::string mode = e.kind.substr(prefix.size());
            if (mode == "-none") {
                // Absence is tested over the whole stream, whatever was matched before, and at
                // stays put. Each offending line adds its own failure.
                for (const std::string &l : lines)
                    if (l.find(e.text) != std::string::npos) fail(e, label + " has: " + l);
                continue;
            }
            std::regex re;
            if (mode == "~") re = std::regex(e.text);
            if (mode == "-next") {  // the very line after the previous match
                // Before any match at is 0, so a leading "-next" demands the first line of the
                // stream. A mismatch does not advance at.
                if (at < lines.size() && lines[at] == e.text)
                    ++at;
                else
                    fail(e, label + " line " + std::to_string(at + 1) + " is not that line");
                continue;
            }
            // Moving past the match keeps one line from satisfying two expectations. With lines a,
            // b, a, expecting "a" twice matches indexes 0 and 2, and at ends at 3; expecting "b"
            // after that fails. A miss leaves at unchanged, so later expectations are still tried
            // from the last match.
            bool found = false;
            for (size_t i = at; i < lines.size() && !found; ++i) {
                const std::string &l = lines[i];
                bool match = mode == "" ? l == e.text
                             : mode == "-has" ? l.find(e.text) != std::string::npos
                                               : std::regex_search(l, re);
                if (match) {
                    found = true;
                    at = i + 1;
                }
            }
            if (!found) fail(e, "no such " + label + " line after line " + std::to_string(at));
        }
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: program_test QOR_BINARY PROGRAM.qor\n";
        return 2;
    }
    fs::path qor = fs::absolute(argv[1]);
    fs::path program = fs::absolute(argv[2]);
    fs::path expect_file = program;
    expect_file.replace_extension(".expect");
    if (!fs::exists(expect_file)) {
        std::cerr << "missing " << expect_file << "\n";
        return 2;
    }

    std::vector<Expectation> expectations;
    std::vector<std::string> extra_args, env;
    std::string stdin_mode;
    int expected_exit = 0;
    int n = 0;
    for (const std::string &raw : read_lines(expect_file)) {
        ++n;
        if (raw.empty() || raw[0] == '#') continue;
        size_t colon = raw.find(':');
        if (colon == std::string::npos) {
            std::cerr << expect_file << ":" << n << ": no directive\n";
            return 2;
        }
        std::string kind = raw.substr(0, colon);
        std::string text = raw.substr(colon + 1);
        // Only one space goes; further indentation belongs to the expected text.
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        if (kind == "exit") {
            expected_exit = std::atoi(text.c_str());
        } else if (kind == "args") {
            // Words are split at white space with no quoting, so an argument given here cannot
            // contain a space.
            for (std::string &w : split_words(text)) extra_args.push_back(w);
        } else if (kind == "env") {
            // ${testdir} stands for the program's folder.
            for (size_t at; (at = text.find("${testdir}")) != std::string::npos;)
                text.replace(at, 10, program.parent_path().string());
            env.push_back(text);
        } else if (kind == "stdin") {
            // The directive's text is ignored. Its presence makes the program arrive on standard
            // input, with "-" in place of its path.
            stdin_mode = "yes";
        } else {
            expectations.push_back({kind, text, n});
        }
    }

    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the path of the new directory.
    char pattern[] = "/tmp/qortest-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    fs::path scratch = pattern;
    fs::path out = scratch / "listing.txt", err = scratch / "log.txt";
    std::vector<std::string> args = {qor.string(), "--work", (scratch / "work").string()};
    args.push_back("--define");
    args.push_back("testdir=" + program.parent_path().string());
    args.push_back("--option");  // no per-step times: logs stay the same from run to run
    args.push_back("STEPTIMES=0");
    // Listings carry no date and start at the left margin, so that they stay
    // the same from day to day and whatever LINESIZE is; a program that tests
    // the page layout turns CENTER and DATE on itself.
    for (const char *option : {"NODATE", "NOCENTER"}) {
        args.push_back("--option");
        args.push_back(option);
    }
    for (const std::string &a : extra_args) args.push_back(a);
    args.push_back(stdin_mode.empty() ? program.string() : "-");
    env.push_back("QOR_TEST_DIR=" + program.parent_path().string());
    int status = run_qor(args, scratch, env, out, err, stdin_mode.empty() ? "" : program.string());

    Checker checker;
    // A wrong exit status does not end the checks, since the log and listing mismatches usually
    // help to explain it.
    if (status != expected_exit)
        checker.failures.push_back("exit status " + std::to_string(status) + ", expected " +
                                   std::to_string(expected_exit));
    std::vector<std::string> log = read_lines(err), listing = read_lines(out);
    checker.check_stream(expectations, "log", log, "log");
    checker.check_stream(expectations, "out", listing, "listing");
    // Relative names resolve against the scratch directory, which is also the directory the
    // program ran in.
    for (const Expectation &e : expectations) {
        if (e.kind == "file" && !fs::exists(scratch / e.text)) checker.fail(e, "no such file");
        if (e.kind == "no-file" && fs::exists(scratch / e.text)) checker.fail(e, "file exists");
    }

    if (!checker.failures.empty()) {
        std::cerr << "FAILED " << program << "\n";
        for (const std::string &f : checker.failures) std::cerr << "  " << f << "\n";
        std::cerr << "---- log ----\n";
        for (const std::string &l : log) std::cerr << l << "\n";
        std::cerr << "---- listing ----\n";
        for (const std::string &l : listing) std::cerr << l << "\n";
        std::cerr << "---- scratch kept at " << scratch << "\n";
        return 1;
    }
    // With an error code, a cleanup problem neither throws nor turns a passed test into a failure.
    // The failure path above returns before this and keeps the directory.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}

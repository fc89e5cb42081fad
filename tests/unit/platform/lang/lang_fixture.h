// The whole host with its log captured, for tests of the language services.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/assembled_host.h"
#include "kernel/host.h"
#include "kernel/references.h"
#include "lang/language.h"

namespace qor::lang::testing {

// Builds a fresh assembled host for each test and copies its log lines into `log_`, so a test runs
// a program and then searches what was logged. The references are held by a single instance
// outside the fixture and are reset at both ends, or one test's assignments would show in the
// next.
class LangTest : public ::testing::Test {
  protected:
    LangTest() : listing_(std::tmpfile()), assembled_(settings()), host_(assembled_.host()) {
        host_.log().push_handler([this](std::string_view line) { log_.emplace_back(line); });
        host_.session().work_directory = "/tmp";
        kernel::References::instance().reset();
        std::string error;
        language().options().set("STEPTIMES", "0", error);
        language().options().set("SOURCE", "0", error);
    }
    ~LangTest() override {
        kernel::References::instance().reset();
        if (listing_) std::fclose(listing_);
    }

    // Called while `assembled_` is being built, so it may use only `listing_`, the one member that
    // exists by then.
    kernel::HostSettings settings() {
        kernel::HostSettings s;
        s.listing_stream = listing_;
        return s;
    }

    Language &language() { return assembled_.language(); }
    qor_kernel &kernel() { return host_.kernel(); }

    void run(const std::string &program) { language().run_program("test.qor", program); }

    // True when some log line equals `line`.
    bool logged(const std::string &line) const {
        for (const std::string &l : log_)
            if (l == line) return true;
        return false;
    }
    // Index of the first log line containing `text`, or -1.
    int find(const std::string &text) const {
        // The index lets a test compare the order of two lines; unlike `logged`, a part of the
        // line is enough.
        for (size_t i = 0; i < log_.size(); ++i)
            if (log_[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    std::string log_text() const {
        std::string all;
        for (const std::string &l : log_) all += l + "\n";
        return all;
    }
    std::string macro(const std::string &name) {
        const std::string *v = language().macros().variables().lookup(nullptr, name);
        return v ? *v : std::string("<none>");
    }

    // Members are built in this order: `assembled_` needs the open `listing_`, and `host_` refers
    // into `assembled_`.
    std::FILE *listing_;
    cli::AssembledHost assembled_;
    kernel::Host &host_;
    std::vector<std::string> log_;
};

}  // namespace qor::lang::testing

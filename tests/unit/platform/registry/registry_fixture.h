// A host whose two registry roots are files in a fresh directory of the
// test's own, and helpers that call the registry family as a module would.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/assembled_host.h"
#include "lang/language.h"
#include "qorhost/registry.h"
#include "registry/registry_service.h"

namespace qor::registry::testing {

// Each test gets its own directory, host and pair of registry files. The helpers pass names as
// pointer and length, and collect the handles they obtain in handles_, so a test need not close
// them itself.
class RegistryTest : public ::testing::Test {
  protected:
    RegistryTest() : sink_(std::tmpfile()), host_(settings()) {
        // mkdtemp writes the real name over the X's, so the pattern has to be an array that can be
        // changed, not a string literal.
        char pattern[] = "/tmp/qor-registry-XXXXXX";
        dir_ = mkdtemp(pattern);
        use_files(dir_ + "/user/registry.db", dir_ + "/system/registry.db");
        R = host_.host().kernel().registry;
    }
    // Handles go first, while their stores are still there, then the stores, then the files below
    // them. The service is a single shared instance, so a store left open here would reach into
    // the next test.
    ~RegistryTest() override {
        close_all();
        RegistryService::instance().close_stores();
        std::filesystem::remove_all(dir_);
        std::fclose(sink_);
    }

    // Called while host_ is being built, so it may use only members declared before host_.
    kernel::HostSettings settings() {
        kernel::HostSettings s;
        s.log_stream = sink_;
        return s;
    }

    // May be called again in the middle of a test to move the roots. The paths are kept so that
    // tests can look at the files themselves.
    void use_files(const std::string &user, const std::string &system) {
        std::string error;
        user_file_ = user;
        system_file_ = system;
        ASSERT_EQ(host_.language().options().set("REGUSER", user, error), QOR_OK) << error;
        ASSERT_EQ(host_.language().options().set("REGSYSTEM", system, error), QOR_OK) << error;
    }

    // The routine gets a local for the disposition, so callers that do not care can leave the
    // argument out.
    qor_reg_key create(qor_reg_key from, const std::string &path, double *disposition = nullptr) {
        qor_reg_key key = 0;
        double d = 0;
        EXPECT_EQ(R->create_key(nullptr, from, path.data(), path.size(), &key, &d, 0), QOR_OK)
            << path;
        if (disposition) *disposition = d;
        handles_.push_back(key);
        return key;
    }

    // Only a successful open is recorded for closing. The status goes back unchecked, because
    // tests also expect failures here.
    qor_status open(qor_reg_key from, const std::string &path, qor_reg_key &out) {
        qor_status s = R->open_key(nullptr, from, path.data(), path.size(), &out);
        if (s == QOR_OK) handles_.push_back(out);
        return s;
    }

    // The data goes in without a terminating NUL: its length is that of the text alone.
    qor_status set_string(qor_reg_key key, const std::string &name, const std::string &text) {
        return R->set_value(nullptr, key, name.data(), name.size(), QOR_REG_STRING, text.data(),
                            static_cast<uint32_t>(text.size()), 0);
    }

    // The value's text, or "<status>" when it cannot be read.
    std::string get(qor_reg_key key, const std::string &name, uint32_t view,
                    int32_t *type = nullptr) {
        char data[4096];
        // Goes in as the room in the buffer and comes back as the length of the data.
        uint32_t length = sizeof data;
        int32_t t = 0;
        qor_status s =
            R->query_value(nullptr, key, name.data(), name.size(), &t, data, &length, view, 0);
        if (type) *type = t;
        if (s != QOR_OK) return "<" + std::to_string(s) + ">";
        return std::string(data, length);
    }

    // Lists the direct subkeys in the order enum_key gives them, counting up until it reports that
    // there are no more.
    std::vector<std::string> subkeys(qor_reg_key key, uint32_t view) {
        std::vector<std::string> out;
        char name[QOR_REG_MAX_NAME];
        for (uint32_t i = 0;; ++i) {
            // Set again in each round, because the call replaces the buffer's size with the length
            // of the name.
            uint32_t length = sizeof name;
            qor_status s = R->enum_key(nullptr, key, i, name, &length, view, 0);
            if (s == QOR_REG_NO_MORE_KEYS) break;
            EXPECT_EQ(s, QOR_OK);
            // Any other failure must also end the loop, which has no upper bound of its own.
            if (s != QOR_OK) break;
            out.emplace_back(name, length);
        }
        return out;
    }

    // Gives each value as "name=data", so one compare covers the names, the data and the order.
    std::vector<std::string> value_names(qor_reg_key key, uint32_t view) {
        std::vector<std::string> out;
        char name[QOR_REG_MAX_NAME];
        char data[4096];
        for (uint32_t i = 0;; ++i) {
            uint32_t name_length = sizeof name, data_length = sizeof data;
            int32_t type = 0;
            qor_status s = R->enum_value(nullptr, key, i, name, &name_length, &type, data,
                                         &data_length, view, 0);
            if (s == QOR_REG_NO_MORE_VALUES) break;
            EXPECT_EQ(s, QOR_OK);
            if (s != QOR_OK) break;
            out.push_back(std::string(name, name_length) + "=" + std::string(data, data_length));
        }
        return out;
    }

    void close_all() {
        // The status is ignored, as a test may have closed a handle itself, and closing it again
        // is merely refused.
        for (qor_reg_key key : handles_) R->close_key(nullptr, key);
        handles_.clear();
    }

    // Stays ahead of host_: members are built in the order of declaration, and settings() hands
    // this stream to the host.
    std::FILE *sink_;
    cli::AssembledHost host_;
    std::string dir_, user_file_, system_file_;
    const qor_registry_routines *R = nullptr;
    std::vector<qor_reg_key> handles_;
};

}  // namespace qor::registry::testing

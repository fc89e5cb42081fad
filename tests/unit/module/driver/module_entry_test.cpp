/*
 * Calls the module's two C entry points directly on zeroed kernel structures. mcn_main is judged
 * both by the record it returns and by what it leaves in the shared qor::host::binding(), which
 * outlives the call and holds the latest kernel and token. vnvercn1 is judged by the bytes it
 * writes into a buffer of the caller.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/kernel_access.h"
#include "qorhost/module.h"

extern "C" const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);
extern "C" void vnvercn1(qor_build_info *out);

TEST(ModuleEntry, ReturnsOneStaticRecordAndKeepsTheLatestKernel) {
    qor_kernel first{}, second{};
    int token = 0;
    const qor_version_record *a = mcn_main(&first, &token);
    // The null token must replace the first one too, so nothing of an earlier call may linger in
    // the binding.
    const qor_version_record *b = mcn_main(&second, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qor::host::binding().kernel, &second);
    EXPECT_EQ(qor::host::binding().module_token, nullptr);
}

TEST(ModuleEntry, VersionRecordFields) {
    qor_kernel k{};
    const qor_version_record *r = mcn_main(&k, nullptr);
    // The text has 22 characters and two NULs fill it to 24 bytes; memcmp covers them, where a
    // string comparison would stop at the first.
    EXPECT_EQ(std::memcmp(r->eyecatcher, "QOR_Image_Information=\0\0", 24), 0);
    EXPECT_EQ(r->magic, 0xB0BDEBEDu);
    EXPECT_EQ(r->record_kind, 8u);
    EXPECT_EQ(std::strlen(r->build_date), 11u);
    for (char c : r->reserved) EXPECT_EQ(c, 0);
    EXPECT_STREQ(r->level, "001");
    ASSERT_NE(r->legal_notice, nullptr);

    ASSERT_NE(r->descriptors[0], nullptr);
    EXPECT_EQ(r->descriptors[1], nullptr);
    const qor_module_descriptor &d = *r->descriptors[0];
    EXPECT_EQ(d.zero, 0);
    EXPECT_EQ(d.all_ones, 0xFFFF);
    EXPECT_EQ(d.size_a, 1024u);
    EXPECT_EQ(d.size_b, 1024u);
    EXPECT_EQ(std::memcmp(d.name, "qorplua ", 8), 0);
    EXPECT_EQ(d.reserved, 0u);
    EXPECT_NE(d.step_function, nullptr);
    EXPECT_EQ(d.kind, 3u);
    EXPECT_EQ(d.flags, 15u);
}

TEST(ModuleEntry, BuildInformationIsCopiedWhole) {
    // The 16 bytes past the structure keep their 0xCC fill unless the copy runs over its end.
    unsigned char buffer[sizeof(qor_build_info) + 16];
    std::memset(buffer, 0xCC, sizeof buffer);
    vnvercn1(reinterpret_cast<qor_build_info *>(buffer));
    for (size_t i = sizeof(qor_build_info); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xCC);

    qor_build_info info;
    std::memcpy(&info, buffer, sizeof info);
    static_assert(sizeof(qor_build_info) == QOR_BUILD_INFO_FIELDS * sizeof(void *));
    EXPECT_EQ(info.last, 0);
    EXPECT_STREQ(info.empty, "");
    EXPECT_GT(info.build_time, 1700000000);
    EXPECT_STREQ(info.build_system[4], "");
    EXPECT_STREQ(info.build_system[7], "");
    EXPECT_EQ(std::strlen(info.patch_level), 65u);
    // The prefix takes 26 of the 65 characters, which leaves 39 for what follows it.
    EXPECT_EQ(std::strncmp(info.patch_level, "QOR_VERSION_HOTFIX_NUMBER=", 26), 0);
    EXPECT_EQ(std::strlen(info.image_description), 65u);
    EXPECT_EQ(std::strlen(info.signature), 50u);
    EXPECT_EQ(std::strlen(info.platform_code), 5u);
    for (const void *p : info.unused) EXPECT_EQ(p, nullptr);
}

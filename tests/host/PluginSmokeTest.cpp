// The real plug-in loads through plugMain and answers its information record.
#include <gtest/gtest.h>

#include "kfhost/PluginLibrary.h"

TEST(PluginSmoke, LoadsAndReadsInformationRecord) {
    kfhost::PluginLibrary lib(KF_PLUGIN_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    const ffgl::PluginInfoStruct* info = lib.info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(lib.uniqueId(), "KR17");
    EXPECT_EQ(lib.name(), "Kerv Filaro");
    EXPECT_EQ(info->PluginType, ffgl::FF_EFFECT);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
}

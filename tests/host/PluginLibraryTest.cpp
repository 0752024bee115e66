// Loading failures are results with clear messages, never crashes.
#include <gtest/gtest.h>

#include "kfhost/HostInstance.h"
#include "kfhost/PluginLibrary.h"

namespace {

TEST(PluginLibrary, MissingFileGivesClearError) {
    kfhost::PluginLibrary lib("/nonexistent/libNoSuchPlugin.so");
    EXPECT_FALSE(lib.ok());
    EXPECT_NE(lib.error().find("/nonexistent/libNoSuchPlugin.so"), std::string::npos) << lib.error();
    EXPECT_NE(lib.error().find("No such file"), std::string::npos) << lib.error();
    // Every question answers "nothing" instead of crashing.
    EXPECT_EQ(lib.info(), nullptr);
    EXPECT_EQ(lib.parameterCount(), 0u);
    EXPECT_FALSE(lib.parameterName(0).has_value());
    EXPECT_TRUE(lib.parameters().empty());
    kfhost::HostInstance inst(lib);
    EXPECT_FALSE(inst.instantiate(64, 36));
    EXPECT_FALSE(inst.setParameter(0u, 1.0f));
}

TEST(PluginLibrary, NotALibraryGivesClearError) {
    kfhost::PluginLibrary lib("/etc/hostname");
    EXPECT_FALSE(lib.ok());
    EXPECT_NE(lib.error().find("cannot load plug-in '/etc/hostname'"), std::string::npos) << lib.error();
}

TEST(PluginLibrary, LibraryWithoutPlugMainIsRejected) {
    // libm is a real shared library with no plugMain.
    kfhost::PluginLibrary lib("libm.so.6");
    EXPECT_FALSE(lib.ok());
    EXPECT_NE(lib.error().find("plugMain"), std::string::npos) << lib.error();
}

} // namespace

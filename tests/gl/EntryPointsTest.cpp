// A context may lack any entry point beyond GL 1.1. The plug-in checks every one it calls before it makes
// an instance, so such a context fails the instantiation instead of crashing the host at the first call.
#include "gl/EntryPoints.h"

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kChecked = {
#define KF_NAME(entryPoint) #entryPoint,
    KF_GL_ENTRY_POINTS(KF_NAME)
#undef KF_NAME
};

// GLEW's pointer for an entry point it loads; null for one the GL library exports itself (GL 1.1).
void** LoadedPointer(const std::string& entryPoint) {
    return static_cast<void**>(dlsym(RTLD_DEFAULT, ("__glew" + entryPoint.substr(2)).c_str()));
}

// Extension entry points are optional: their callers ask for the extension first.
bool ExtensionEntryPoint(const std::string& entryPoint) {
    static const std::regex vendorSuffix("(ARB|EXT|KHR|NV|AMD|INTEL|APPLE|MESA)$");
    return std::regex_search(entryPoint, vendorSuffix);
}

std::set<std::string> EntryPointsCalledInSources() {
    static const std::regex call(R"(\b(gl[A-Z]\w*)\s*\()");
    std::set<std::string> called;
    for (const auto& file : std::filesystem::recursive_directory_iterator(KF_SOURCE_DIR)) {
        const std::string extension = file.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator found(source.begin(), source.end(), call), end; found != end; ++found)
            called.insert((*found)[1]);
    }
    return called;
}

TEST(EntryPointsTest, EveryLoadedEntryPointTheSourcesCallIsCheckedAndNoOther) {
    kfhost::GLContext context; // GLEW loads its pointers on a context
    ASSERT_TRUE(context.ok()) << context.error();
    std::set<std::string> loaded;
    for (const std::string& entryPoint : EntryPointsCalledInSources())
        if (LoadedPointer(entryPoint) && !ExtensionEntryPoint(entryPoint))
            loaded.insert(entryPoint);
    ASSERT_FALSE(loaded.empty());
    for (const std::string& entryPoint : loaded)
        EXPECT_EQ(kChecked.count(entryPoint), 1u) << entryPoint << " is called but not checked";
    for (const std::string& entryPoint : kChecked)
        EXPECT_EQ(loaded.count(entryPoint), 1u) << entryPoint << " is checked but not called";
}

TEST(EntryPointsTest, AContextLackingAnyOfThemFailsInstantiationAndLeavesNothing) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    kfhost::HostInstance drawing(library);
    ASSERT_TRUE(drawing.instantiate(64, 36)); // loads the entry points
    kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(64, 36);
    ASSERT_TRUE(drawing.processFrame(input.asInput(), output.fbo));
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();

    for (const std::string& entryPoint : kChecked) {
        void** pointer = LoadedPointer(entryPoint);
        ASSERT_NE(pointer, nullptr) << entryPoint;
        void* const driver = *pointer;
        *pointer = nullptr;
        kfhost::HostInstance lacking(library);
        EXPECT_FALSE(lacking.instantiate(64, 36)) << "made an instance without " << entryPoint;
        *pointer = driver;
        EXPECT_EQ(kfhost::takeGLObjectCensus(), before) << "without " << entryPoint;
    }
    EXPECT_TRUE(drawing.processFrame(input.asInput(), output.fbo));
    kfhost::HostInstance complete(library);
    EXPECT_TRUE(complete.instantiate(64, 36));
}

} // namespace

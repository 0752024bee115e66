// The plug-in as a host sees it: the real library through plugMain on a headless GL context.
#pragma once

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(library.ok()) << library.error();
    }

    std::unique_ptr<kfhost::HostInstance> Instantiate(uint32_t width = 64, uint32_t height = 36) {
        auto instance = std::make_unique<kfhost::HostInstance>(library);
        return instance->instantiate(width, height) ? std::move(instance) : nullptr;
    }

    kfhost::GLContext context;
    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

// Live GL objects of one kind on the current context, found by probing names: the plug-in's
// objects share the context's namespaces with the test, so leaks and sharing show up here.
template <typename IsObject> int CountLiveObjects(IsObject isObject, GLuint highestName = 4096) {
    int live = 0;
    for (GLuint name = 1; name <= highestName; ++name)
        live += isObject(name) == GL_TRUE ? 1 : 0;
    return live;
}

inline int LivePrograms() {
    return CountLiveObjects([](GLuint n) { return glIsProgram(n); });
}
inline int LiveTextures() {
    return CountLiveObjects([](GLuint n) { return glIsTexture(n); });
}
inline int LiveFramebuffers() {
    return CountLiveObjects([](GLuint n) { return glIsFramebuffer(n); });
}
inline int LiveBuffers() {
    return CountLiveObjects([](GLuint n) { return glIsBuffer(n); });
}

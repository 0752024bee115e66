// The plug-in as a host sees it: the real library through plugMain on a headless GL context, every case a
// leak check.
#pragma once

#include <GLTest.h>

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <memory>

class PluginTest : public kftest::GLTest {
protected:
    void SetUp() override {
        kftest::GLTest::SetUp();
        ASSERT_TRUE(library.ok()) << library.error();
    }

    std::unique_ptr<kfhost::HostInstance> Instantiate(uint32_t width = 64, uint32_t height = 36) {
        auto instance = std::make_unique<kfhost::HostInstance>(library);
        return instance->instantiate(width, height) ? std::move(instance) : nullptr;
    }

    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

// Renders Filaro frames through plugMain for the diagnostics, which switch on from the environment
// before the library is loaded.
#pragma once

#include "../pipeline/SolidPicture.h"

#include <GLTest.h>
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// An instance on the given context, with the host's picture and target; all released on that context.
class FilaroRun {
public:
    explicit FilaroRun(kfhost::GLContext& context)
        : context_(context), library_(KF_PLUGIN_PATH), instance_(library_) {
        ok_ = context_.ok() && context_.makeCurrent() && library_.ok() && instance_.instantiate(64, 36);
        const auto pixels = SolidPicture(64, 36, 90, 120, 200, 255);
        input_ = kfhost::createTextureRGBA8(64, 36, pixels.data());
        output_ = kfhost::createFramebuffer(64, 36);
    }

    // Its own context is made current before anything is released, as a host does.
    ~FilaroRun() { context_.makeCurrent(); }

    bool ok() const { return ok_; }

    // A frame on this run's own context, made current first (several runs may live side by side).
    bool Frame() {
        context_.makeCurrent();
        instance_.setTime(time_ += 1.0 / 30.0);
        return instance_.processFrame(input_.asInput(), output_.fbo);
    }

    bool FailedFrame() { return instance_.processFrame(std::vector<kfhost::InputTexture>{}, output_.fbo); }

private:
    kfhost::GLContext& context_;
    kfhost::PluginLibrary library_;
    kfhost::HostInstance instance_;
    kfhost::Texture input_;
    kfhost::Framebuffer output_;
    double time_ = 0.0;
    bool ok_ = false;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

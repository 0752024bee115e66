// What a host keeps per instance: the framebuffer it draws into and the moving square it feeds in, both
// at the instance's size, remade when the host resizes the instance.
#pragma once

#include "MovingSquare.h"

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>

namespace kfhard {

struct HostSurface {
    SquarePath path;
    kfhost::Texture input;
    kfhost::Framebuffer output;

    // Makes both at the size; the instance is told of it with its own resize call.
    void Make(uint32_t width, uint32_t height, uint32_t outputFormat = 0x8058 /*GL_RGBA8*/) {
        path.width = width;
        path.height = height;
        input = kfhost::createTextureRGBA8(width, height, nullptr);
        output = kfhost::createFramebuffer(width, height, outputFormat);
    }

    // One host frame at host time t: new picture, set time, process into the output.
    bool Frame(kfhost::HostInstance& instance, double t) {
        kfhost::updateTextureRGBA8(input, path.PictureAt(t).data());
        return instance.setTime(t) && instance.processFrame(input.asInput(), output.fbo);
    }
};

} // namespace kfhard

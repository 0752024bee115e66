// What a frame shows before its programs are warm: the host's input picture, unchanged, over the
// host's viewport. The driver's own framebuffer copy does it, so no program of ours is drawn cold.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"
#include "pipeline/FrameState.h"

namespace kf {

class InputCopy {
public:
    // False when the input cannot be read as a framebuffer; nothing is drawn then.
    bool Draw(const FrameState& frame);
    void Release();

private:
    GLuint readFramebuffer_ = 0; // holds the input only during a copy
    gl::ContextKey context_;     // framebuffers belong to the context that made them
};

} // namespace kf

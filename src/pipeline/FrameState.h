#pragma once

#include "gl/GL.h"
#include "pipeline/FrameSizes.h"

namespace kf {

// What every pass of one frame reads: worked out once at the start of the frame.
struct FrameState {
    GLuint input = 0;           // the current input: the host's texture or its stabilised copy
    GLuint hostFramebuffer = 0; // bound for drawing and reading again after every offscreen pass
    Size inputPicture{0, 0};    // the host's picture, at the origin of its allocated texture
    Size inputAllocated{0, 0};
    float maxUV[2] = {1.0f, 1.0f};
    Size field{0, 0};
    float fieldTexel[2] = {0.0f, 0.0f};
    GLint hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.0f;
    Size render{0, 0};
    bool bigOutput = false;
    // The switched parts the frame draws: those its settings want whose programs are made and warm.
    bool stabGroup = false; // the "stab" group runs
    bool scaled = false;    // the main pass at render size, then the upscale
    bool debris = false;
    bool debrisActive = false; // the main pass drew into the debris layer's effect target
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    float amin = 1.0f;
    float dt = 1.0f / 60.0f;         // the previous frame's step until the frame clock runs
    float beatClockBeforeBar = 0.0f; // what the passes before the main pass see as beatClock

    void RestoreHostViewport() const {
        glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    }
};

} // namespace kf

#pragma once

#include "debris/DebrisMaterials.h"
#include "gl/GL.h"

namespace kf {

// What the debris passes read in one frame.
struct DebrisFrame {
    GLuint effect = 0; // this frame's effect output, premultiplied
    GLuint hostFramebuffer = 0;
    float aspect = 1.0f;
    GLuint maskField = 0;
    GLuint physicsField = 0;
    GLuint motionField = 0; // the mask field again when the effect has no motion field
    bool useMotion = false;
    float dt = 1.0f / 60.0f;
    float amount = 0.0f;  // "Debris"
    float inertia = 1.0f; // "Inertia"
    float collide = 1.0f; // "Collide"
    float ground = 1.0f;  // "Ground"
    float seed = 1.0f;
    float ptime = 0.0f;
    const DebrisPreset* preset = nullptr;
};

} // namespace kf

// The analysis-field targets, made and remade together whenever the field size changes.
#pragma once

#include "pipeline/PingPong.h"

namespace kf {

struct FieldTargets {
    gl::RenderTarget maskScratchA, maskScratchB;
    PingPong mask;
    WarmUp maskWarmUp;
    PingPong motion;
    WarmUp motionWarmUp;
    PingPong physics, spring;
    WarmUp physicsWarmUp;
    gl::RenderTarget inertia;
    int width = 0; // the stored field size, recorded only once the whole set exists
    int height = 0;

    enum class Outcome { Unchanged, Recreated, Failed };
    Outcome Setup(int fieldWidth, int fieldHeight, bool motionEnabled, bool genericInertia);
    void Release();
};

} // namespace kf

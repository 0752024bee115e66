// The analysis-field targets, made and remade together whenever the field size changes.
#pragma once

#include "pipeline/PingPong.h"

namespace kf {

constexpr int kFlowMargin = 4;

struct FieldTargets {
    gl::RenderTarget maskScratchA, maskScratchB;
    PingPong mask;
    WarmUp maskWarmUp;
    PingPong motion;
    WarmUp motionWarmUp;
    PingPong physics, spring;
    WarmUp physicsWarmUp;
    // Full float: the flow window's inputs, worked out once per texel, reaching kFlowMargin texels
    // beyond the field on every side.
    gl::RenderTarget flowInputs;
    // One draw writes spring state [i] and physics field [i] (outputs 0 and 1).
    gl::RenderTarget springAndPhysics[2];
    gl::RenderTarget inertia;
    int width = 0; // the stored field size, recorded only once the whole set exists
    int height = 0;

    enum class Outcome { Unchanged, Recreated, Failed };
    Outcome Setup(int fieldWidth, int fieldHeight, bool motionEnabled, bool genericInertia);
    void Release();
};

} // namespace kf

#pragma once

#include "gl/RenderTarget.h"

namespace kf {

// Two targets for a pass that reads its own previous result: read [index], write the other, flip.
struct PingPong {
    gl::RenderTarget targets[2];
    int index = 0;

    const gl::RenderTarget& Latest() const { return targets[index]; }
    gl::RenderTarget& Next() { return targets[index ^ 1]; }
    void Flip() { index ^= 1; }
    bool Exists() const { return targets[0].Exists() && targets[1].Exists(); }
    void Release() {
        gl::ReleaseTarget(targets[0]);
        gl::ReleaseTarget(targets[1]);
    }
    // A new texture holds whatever its memory held before, and the first frames read [index]
    // before anything was drawn there: both start transparent black. Nothing is left on failure.
    bool CreateCleared(int width, int height, GLenum format) {
        Release();
        for (gl::RenderTarget& target : targets) {
            if (!gl::CreateTarget(target, width, height, format)) {
                Release();
                return false;
            }
            gl::ClearTarget(target);
        }
        return true;
    }
};

// Keeps a temporal pass from reading undefined history for the first frames after its targets are made.
struct WarmUp {
    int count = 2;

    // The `warm` uniform: 0 while history must be ignored.
    float Uniform() const { return count >= 1 ? 0.0f : 1.0f; }
    void AfterDraw() {
        if (count >= 1)
            --count;
    }
    void Reset() { count = 2; }
};

} // namespace kf

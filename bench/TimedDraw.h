// Times one draw of the screen quad with whatever is bound.
#pragma once

#include "gl/ScreenQuad.h"

#include <chrono>

namespace kfbench {

// Timer queries on llvmpipe do not cover the rasteriser's threads, so the draw is timed by the
// clock between two glFinish calls; on a GPU that is its time too, plus one round trip.
inline double TimedDraw(const kf::gl::ScreenQuad& quad) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    quad.Draw();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kfbench

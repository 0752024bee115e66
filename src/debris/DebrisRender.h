// Draws the pieces over and under the effect's output into the host's framebuffer: the last draw
// of a frame with debris, in place of the upscale.
#pragma once

#include "debris/DebrisBins.h"
#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

#include <array>
#include <string>

namespace kf {

// The render program's full text.
const std::string& DebrisRenderText();

// Shapes 0 to 7 each have a build of the render program; every other shape number draws the
// digital pixel, the last build. One more build draws the tiles without pieces.
constexpr int kDebrisShapeBuilds = 9;
constexpr int kDebrisRenderBuilds = kDebrisShapeBuilds + 1;
int DebrisShapeBuild(int shape);

class DebrisRender {
public:
    // Any other text must keep the uniforms of DebrisRenderText(); it has to outlive the object.
    explicit DebrisRender(const std::string& fragmentText = DebrisRenderText());

    // Every build, for the caller to compile and release with its other programs.
    std::array<PassProgram*, kDebrisRenderBuilds> Builds();

    // Draws into whatever framebuffer and viewport the caller has set (the output the bins were
    // fitted to), from the latest generation: the whole picture without pieces, then the tiles the
    // bins name with the build of the frame's shape.
    void Run(const DebrisState& state, const DebrisFrame& frame, const DebrisBins& bins,
             const gl::ScreenQuad& quad) const;
    // One of Builds() drawn as Run draws it: the whole picture without pieces, or the tiles the bins name.
    void Draw(const PassProgram& build, const DebrisState& state, const DebrisFrame& frame,
              const DebrisBins& bins, const gl::ScreenQuad& quad) const;

private:
    static void SetUniforms(const gl::Program& program, const DebrisFrame& frame, const DebrisBins& bins);

    PassProgram withoutPieces_;
    std::array<PassProgram, kDebrisShapeBuilds> builds_;
};

} // namespace kf

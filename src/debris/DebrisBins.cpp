/*
 * Draws a small integer texture with one texel per tile of the output, computed from the four
 * state textures. Fit must succeed before Run, because it makes the target and records the output
 * size that Run sends to the shader. Run reads the latest generation, so a new simulation step has
 * to be flipped in first.
 */
#include "debris/DebrisBins.h"

#include "glsl/DebrisBins.glsl.h"
#include "glsl/DebrisReach.glsl.h"
#include "pipeline/PassDraw.h"

namespace kf {
namespace {

// The joined text is built once and lives until the program ends, so the pointer given to program_
// in the constructor stays valid.
const std::string& BinsText() {
    static const std::string text = DebrisReachText(glsl::DebrisBins);
    return text;
}

int Tiles(int pixels) {
    // Rounds up so that a partial tile at the edge still gets a texel: 1920 pixels make 120 tiles,
    // and 1080 make 68, not 67.
    return (pixels + kDebrisTileSize - 1) / kDebrisTileSize;
}

} // namespace

std::string DebrisReachText(const char* program) {
    // The shared text comes first because GLSL needs functions declared before they are used.
    return std::string(glsl::DebrisReach) + program;
}

DebrisBins::DebrisBins() : program_(BinsText().c_str()) {}

bool DebrisBins::Fit(int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0)
        return false;
    // Stored before the early return because the exact size can change while the grid does not:
    // heights 1080 and 1085 both make 68 tiles, yet the shader is sent the size in pixels.
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    if (target_.width == Tiles(outputWidth) && target_.height == Tiles(outputHeight))
        return true;
    gl::ReleaseTarget(target_);
    return gl::CreateTarget(target_, Tiles(outputWidth), Tiles(outputHeight), GL_RGBA32UI);
}

void DebrisBins::Run(const DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const {
    const gl::Program& program = program_.Program();
    PassDraw draw(target_, program, frame.hostFramebuffer);
    gl::ScopedTexture s0(0, state.Latest(0).texture);
    gl::ScopedTexture s1(1, state.Latest(1).texture);
    gl::ScopedTexture s2(2, state.Latest(2).texture);
    gl::ScopedTexture s3(3, state.Latest(3).texture);
    const char* samplers[] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
    for (int unit = 0; unit < 4; ++unit)
        program.SetInt(samplers[unit], unit);
    program.Set("tileSize", static_cast<float>(kDebrisTileSize));
    program.Set("outputSize", static_cast<float>(outputWidth_), static_cast<float>(outputHeight_));
    program.Set("lastDt", frame.dt);
    program.Set("aspect", frame.aspect);
    // frame.preset is null by default, so the caller must set it before this pass.
    SendPresetUniforms(program, *frame.preset);
    quad.Draw();
}

void DebrisBins::Release() {
    gl::ReleaseTarget(target_);
    outputWidth_ = outputHeight_ = 0;
}

} // namespace kf

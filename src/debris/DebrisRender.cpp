/*
 * Draws the final picture from one fragment text built several ways: once without pieces and once
 * for each shape. A frame uses two of these builds, first the plain one over the whole picture,
 * then the one for the material's shape over the tiles. Both go through Draw, which binds the
 * textures that SetUniforms assigns to samplers by unit number, so the two lists must stay in the
 * same order.
 */
#include "debris/DebrisRender.h"

#include "gl/ScopedBindings.h"
#include "glsl/DebrisRender.glsl.h"
#include "glsl/DebrisTileQuad.glsl.h"

#include <utility>

namespace kf {
namespace {

// A pixel runs only its material's shape: the GL drivers without real branches (llvmpipe among
// them) would otherwise work through every shape for every piece it visits.
constexpr const char* kShapeDefines[kDebrisShapeBuilds] = {
    "DEBRIS_SHAPE 0", "DEBRIS_SHAPE 1", "DEBRIS_SHAPE 2", "DEBRIS_SHAPE 3", "DEBRIS_SHAPE 4",
    "DEBRIS_SHAPE 5", "DEBRIS_SHAPE 6", "DEBRIS_SHAPE 7", "DEBRIS_SHAPE 8",
};

// Expands to one program per index, in the order of kShapeDefines, so a build's place in the array
// equals the number in its define.
template <size_t... Build>
std::array<PassProgram, kDebrisShapeBuilds> ShapeBuilds(const char* text, std::index_sequence<Build...>) {
    return {PassProgram(text, kShapeDefines[Build], glsl::DebrisTileQuad)...};
}

} // namespace

// The static string lives until the program ends, which the default constructor argument relies
// on: the builds are given a pointer into this text.
const std::string& DebrisRenderText() {
    static const std::string text = DebrisReachText(glsl::DebrisRender);
    return text;
}

// Shapes 0 to 7 map to themselves; anything else, such as -1, 8 or 20, gives 8, so the result is
// always a valid index into builds_.
int DebrisShapeBuild(int shape) {
    return shape >= 0 && shape < kDebrisShapeBuilds - 1 ? shape : kDebrisShapeBuilds - 1;
}

DebrisRender::DebrisRender(const std::string& fragmentText)
    : withoutPieces_(fragmentText.c_str()),
      builds_(ShapeBuilds(fragmentText.c_str(), std::make_index_sequence<kDebrisShapeBuilds>())) {}

std::array<PassProgram*, kDebrisRenderBuilds> DebrisRender::Builds() {
    std::array<PassProgram*, kDebrisRenderBuilds> all{&withoutPieces_};
    // Shape n sits at n + 1, an offset that callers picking a build from this array have to add.
    for (int shape = 0; shape < kDebrisShapeBuilds; ++shape)
        all[shape + 1] = &builds_[shape];
    return all;
}

// Every pixel is written once without pieces; the tiles with pieces are then drawn again in full,
// with no blending, so each pixel ends as one program computed it.
void DebrisRender::Run(const DebrisState& state, const DebrisFrame& frame, const DebrisBins& bins,
                       const gl::ScreenQuad& quad) const {
    Draw(withoutPieces_, state, frame, bins, quad);
    Draw(builds_[DebrisShapeBuild(frame.preset->mShape)], state, frame, bins, quad);
}

void DebrisRender::Draw(const PassProgram& build, const DebrisState& state, const DebrisFrame& frame,
                        const DebrisBins& bins, const gl::ScreenQuad& quad) const {
    const gl::Program& program = build.Program();
    gl::ScopedTexture effect(0, frame.effect);
    gl::ScopedTexture atlas(1, state.LatestAtlas().texture);
    gl::ScopedTexture s0(2, state.Latest(0).texture);
    gl::ScopedTexture s1(3, state.Latest(1).texture);
    gl::ScopedTexture s2(4, state.Latest(2).texture);
    gl::ScopedTexture s3(5, state.Latest(3).texture);
    gl::ScopedTexture tiles(6, bins.Target().texture);
    gl::ScopedProgram bound(program.Name());
    SetUniforms(program, frame, bins);
    // The comparison is by address, so a copy of the plain build would be drawn as tiles.
    if (&build == &withoutPieces_)
        quad.Draw();
    else
        quad.DrawInstances(bins.Target().width * bins.Target().height);
}

void DebrisRender::SetUniforms(const gl::Program& program, const DebrisFrame& frame, const DebrisBins& bins) {
    const char* samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binsTex"};
    // A sampler's position in the list is its texture unit, so binsTex, at index 6, reads the bins
    // bound to unit 6 in Draw.
    for (int unit = 0; unit < 7; ++unit)
        program.SetInt(samplers[unit], unit);
    program.Set("tileSize", static_cast<float>(kDebrisTileSize));
    // The size comes from the bins rather than the viewport, so the bins must have been fitted to
    // the output being drawn.
    program.Set("outputSize", static_cast<float>(bins.OutputWidth()),
                static_cast<float>(bins.OutputHeight()));
    program.Set("lastDt", frame.dt);
    program.Set("aspect", frame.aspect);
    program.Set("ptime", frame.ptime);
    // The preset is dereferenced unchecked and is null by default in DebrisFrame, so the caller
    // must set it before drawing.
    SendPresetUniforms(program, *frame.preset);
}

} // namespace kf

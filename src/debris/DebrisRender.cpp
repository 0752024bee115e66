#include "debris/DebrisRender.h"

#include "gl/ScopedBindings.h"
#include "glsl/DebrisRender.glsl.h"

namespace kf {

const std::string& DebrisRenderText() {
    static const std::string text = DebrisReachText(glsl::DebrisRender);
    return text;
}

DebrisRender::DebrisRender(const std::string& fragmentText) : program_(fragmentText.c_str()) {}

void DebrisRender::Run(const DebrisState& state, const DebrisFrame& frame, const DebrisBins& bins,
                       const gl::ScreenQuad& quad) const {
    const gl::Program& program = program_.Program();
    gl::ScopedProgram bound(program.Name());
    gl::ScopedTexture effect(0, frame.effect);
    gl::ScopedTexture atlas(1, state.LatestAtlas().texture);
    gl::ScopedTexture s0(2, state.Latest(0).texture);
    gl::ScopedTexture s1(3, state.Latest(1).texture);
    gl::ScopedTexture s2(4, state.Latest(2).texture);
    gl::ScopedTexture s3(5, state.Latest(3).texture);
    gl::ScopedTexture tiles(6, bins.Target().texture);
    const char* samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binsTex"};
    for (int unit = 0; unit < 7; ++unit)
        program.SetInt(samplers[unit], unit);
    program.Set("tileSize", static_cast<float>(kDebrisTileSize));
    program.Set("outputSize", static_cast<float>(bins.OutputWidth()),
                static_cast<float>(bins.OutputHeight()));
    program.Set("lastDt", frame.dt);
    program.Set("aspect", frame.aspect);
    program.Set("ptime", frame.ptime);
    SendPresetUniforms(program, *frame.preset);
    quad.Draw();
}

} // namespace kf

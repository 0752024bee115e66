/*
 * Builds GLSL source as plain strings, with no GL call and no state kept between calls. The
 * fragment header has to lead the joined text because GLSL accepts only comments and white space
 * before #version; the parameter uniforms follow it, so code placed after both can use every name
 * they declare.
 */
#include "ffgl/ShaderHeader.h"

namespace ffglqs {

// The scale by maxUV keeps sampling inside the used part of a larger texture: an image 1920 wide
// in a texture 2048 wide needs maxUV.x = 0.9375, so vUV.x = 1 gives 0.9375. A uniform starts at
// zero after linking, so until maxUV is sent every i_uv is (0, 0).
const char* const kVertexStage = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
)";

std::string FragmentHeader(bool effect) {
    std::string header = "#version 410 core\n"
                         "out vec4 fragColor;\n"
                         "uniform vec2 resolution;\n"
                         "uniform float time;\n"
                         "uniform float deltaTime;\n"
                         "uniform int frame;\n"
                         "uniform float bpm;\n"
                         "uniform float phase;\n";
    // Without this branch, code that reads i_uv or inputTexture does not compile, as neither name
    // is declared.
    if (effect)
        header += "in vec2 i_uv;\n"
                  "uniform sampler2D inputTexture;\n";
    return header;
}

// Names go in verbatim, so each must be a valid GLSL identifier that differs from the others and
// from the header's names. {"speed", "size"} gives two lines, and an empty list gives an empty
// string.
std::string ParameterUniforms(const std::vector<std::string>& names) {
    std::string uniforms;
    for (const std::string& name : names)
        uniforms += "uniform float " + name + ";\n";
    return uniforms;
}

} // namespace ffglqs

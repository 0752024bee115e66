/*
 * Builds fragment programs as text, draws them once into a float target and hands the pixels back
 * as numbers the tests can compare. Evaluation cases are first written out as a small effect,
 * composed with the library, and then take the same path through Run as a full look. A scene's
 * uniforms and textures are applied per draw, while textures made by the rig stay in its list
 * across draws until released.
 */
#include "GlslRig.h"

#include "ffgl/ShaderHeader.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

namespace kftest {
namespace {

// The texture units the frame driver binds the main program's samplers to.
const std::map<std::string, int>& SamplerUnits() {
    // BindTextures and UnbindTextures look names up with at(), so a scene sampler missing here
    // throws std::out_of_range.
    static const std::map<std::string, int> units{
        {"inputTexture", 0}, {"maskField", 1},   {"motionField", 3}, {"preTex", 4},
        {"physField", 5},    {"revealField", 6}, {"stateTex", 8},    {"echoTex0", 9},
        {"echoTex1", 10},    {"echoTex2", 11},   {"echoTex3", 12},   {"inertiaField", 15},
    };
    return units;
}

// The number of floats picks the GLSL type, so {1, 1} sets a vec2. An empty list or more than four
// floats sets nothing.
void SetUniform(const kf::gl::Program& program, const std::string& name, const std::vector<float>& v) {
    switch (v.size()) {
    case 1:
        program.Set(name, v[0]);
        break;
    case 2:
        program.Set(name, v[0], v[1]);
        break;
    case 3:
        program.Set(name, v[0], v[1], v[2]);
        break;
    case 4:
        program.Set(name, v[0], v[1], v[2], v[3]);
        break;
    default:
        break;
    }
}

// What the frame driver sets on every main pass, unless a scene says otherwise.
std::map<std::string, std::vector<float>> UniformsOf(const Scene& scene) {
    std::map<std::string, std::vector<float>> uniforms{
        {"resolution", {float(scene.width), float(scene.height)}},
        {"maxUV", {1.0f, 1.0f}},
        {"fieldTexel", {1.0f / 480.0f, 1.0f / 270.0f}},
    };
    // Scene values go in last and replace the defaults: a maxUV of {0.75, 0.5} wins over {1, 1}.
    for (const auto& [name, value] : scene.uniforms)
        uniforms[name] = value;
    return uniforms;
}

void BindTextures(const kf::gl::Program& program, const Scene& scene) {
    for (const auto& [sampler, texture] : scene.textures) {
        const int unit = SamplerUnits().at(sampler);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        program.SetInt(sampler, unit);
    }
    // Back to unit 0, so later texture calls that don't choose a unit don't act on the last
    // sampler's.
    glActiveTexture(GL_TEXTURE0);
}

void UnbindTextures(const Scene& scene) {
    for (const auto& entry : scene.textures) {
        glActiveTexture(GL_TEXTURE0 + SamplerUnits().at(entry.first));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// The kfOut overloads pad a float, vec2 or vec3 with zeros, so expressions of different types
// share one return type. There must be at least one case, as GLSL has no zero-sized arrays.
std::string CaseEffect(const std::vector<Case>& cases, const std::string& declarations) {
    std::string text = "uniform vec4 kfArgs[" + std::to_string(cases.size()) + "];\n" +
                       "vec4 kfOut(float v) { return vec4(v, 0.0, 0.0, 0.0); }\n"
                       "vec4 kfOut(vec2 v) { return vec4(v, 0.0, 0.0); }\n"
                       "vec4 kfOut(vec3 v) { return vec4(v, 0.0); }\n"
                       "vec4 kfOut(vec4 v) { return v; }\n" +
                       declarations + "\nvec4 kfCase(int i, vec4 A) {\n";
    for (size_t i = 0; i < cases.size(); ++i)
        text += "    if (i == " + std::to_string(i) + ") return kfOut(" + cases[i].expression + ");\n";
    // Pixel centres lie at half coordinates: column 2 has gl_FragCoord.x = 2.5, which int() cuts
    // to case 2.
    return text + "    return vec4(0.0);\n}\n"
                  "void main() {\n"
                  "    int i = int(gl_FragCoord.x);\n"
                  "    fragColor = kfCase(i, kfArgs[i]);\n"
                  "}\n";
}

} // namespace

const std::vector<std::string>& FilaroParameterNames() {
    static const std::vector<std::string> names{
        "Density",      "Width",       "Glow",    "Desat",     "Speed",       "Dash",     "Motion_Sens",
        "Motion_Decay", "Volume_3D",   "Mix",     "Studio_3D", "Debris",      "Collide",  "Ground",
        "Material",     "Edge_Smooth", "Inertia", "Scope",     "Mask_Source", "Luma_Key", "Render_Scale",
    };
    return names;
}

std::string MainProgramText(const kf::ComposeRequest& request, const std::vector<std::string>& parameters) {
    return ffglqs::FragmentHeader(true) + ffglqs::ParameterUniforms(parameters) +
           kf::ComposeEffect(request, kf::FrameworkShaderBlocks()).mainCode;
}

std::string PassProgramText(const std::string& passCode) {
    return ffglqs::FragmentHeader(true) + ffglqs::ParameterUniforms(FilaroParameterNames()) + passCode;
}

std::string LibraryProgramText(const std::string& effectSource) {
    // A local copy, so the bare wrapper affects this text alone.
    kf::ShaderBlocks blocks = kf::FrameworkShaderBlocks();
    blocks.mainWrapper = "void main() { fxMainKerv(); }\n";
    return ffglqs::FragmentHeader(true) + ffglqs::ParameterUniforms(FilaroParameterNames()) +
           kf::ComposeEffect({effectSource}, blocks).mainCode;
}

std::vector<Vec4> GlslRig::Run(const std::string& fragmentText, const Scene& scene) {
    kf::gl::Program program;
    if (!program.Compile(ffglqs::kVertexStage, fragmentText))
        return {};
    kf::gl::RenderTarget target;
    kf::gl::ScreenQuad quad;
    std::vector<Vec4> pixels;
    // If the target or the quad can't be made, the result is empty as well, and the releases below
    // still run.
    if (kf::gl::CreateTarget(target, scene.width, scene.height, GL_RGBA32F) && quad.Create()) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, scene.width, scene.height);
        glUseProgram(program.Name());
        for (const auto& [name, value] : UniformsOf(scene))
            SetUniform(program, name, value);
        BindTextures(program, scene);
        quad.Draw();
        UnbindTextures(scene);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The read must come before ReleaseTarget, which ends the framebuffer's life.
        const std::vector<float> values =
            kfhost::readPixelsRGBA32F(target.framebuffer, scene.width, scene.height);
        // Four floats make one pixel, so a 4 x 4 target gives 64 floats and 16 pixels.
        for (size_t i = 0; i + 3 < values.size(); i += 4)
            pixels.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    }
    quad.Release();
    kf::gl::ReleaseTarget(target);
    program.Release();
    return pixels;
}

std::vector<Vec4> GlslRig::Evaluate(const std::vector<Case>& cases, Scene scene,
                                    const std::string& declarations) {
    // The scene came by value, so the caller's size and uniforms stay as they were. Five cases
    // draw a 5 x 1 target, one pixel each.
    scene.width = int(cases.size());
    scene.height = 1;
    for (size_t i = 0; i < cases.size(); ++i)
        scene.uniforms["kfArgs[" + std::to_string(i) + "]"] = {cases[i].args.begin(), cases[i].args.end()};
    return Run(LibraryProgramText(CaseEffect(cases, declarations)), scene);
}

// The rig owns the texture and the caller gets just its GL name, valid until ReleaseTextures. Only
// the data pointer is passed on, so rgba must hold width * height * 4 floats.
unsigned GlslRig::Texture(int width, int height, const std::vector<float>& rgba) {
    textures_.push_back(kfhost::createTextureRGBA32F(uint32_t(width), uint32_t(height), rgba.data()));
    return textures_.back().name;
}

unsigned GlslRig::Constant(const Vec4& value) {
    std::vector<float> rgba;
    for (int i = 0; i < 4; ++i)
        Append(rgba, value);
    // With four equal texels, linear filtering gives the same value at any coordinate.
    return Texture(2, 2, rgba);
}

void Append(std::vector<float>& rgba, const Vec4& texel) {
    for (float channel : texel)
        rgba.push_back(channel);
}

std::array<float, 3> Straight(const Vec4& pm) {
    // Avoids dividing by zero or near-zero coverage. The limit itself counts as black, while
    // {1e-4, 0, 0, 2e-4} still gives a red of 0.5.
    if (pm[3] <= 1e-4f)
        return {0.0f, 0.0f, 0.0f};
    return {pm[0] / pm[3], pm[1] / pm[3], pm[2] / pm[3]};
}

float Luma(const std::array<float, 3>& c) {
    // The weights add up to 1, so a grey of 0.5 has luma 0.5.
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

} // namespace kftest

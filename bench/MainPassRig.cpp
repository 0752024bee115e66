/*
 * Draws the main fragment program by itself, over constant textures, so that its cost can be timed
 * without the rest of a frame. BuildFor turns settings into the pins of one build, and Create
 * assembles the effect's shader text, edits it, compiles it with those pins, then makes and fills
 * the targets. Draw needs a successful Create; it sets the uniforms again on each call and returns
 * the time TimedDraw reports. Release ends the cycle and also cleans up when Create fails partway.
 */
#include "MainPassRig.h"

#include "TimedDraw.h"

#include "ffgl/ShaderHeader.h"
#include "gl/ScopedBindings.h"
#include "pipeline/FrameSizes.h"
#include "pipeline/TextureUnits.h"

namespace kfbench {
namespace {

constexpr long long kInertiaFieldPixels = 4000000; // above this the frame low-passes the spring itself

float Setting(const std::map<std::string, float>& settings, const std::string& name, float fallback) {
    const auto found = settings.find(name);
    return found == settings.end() ? fallback : found->second;
}

// Edits run in order, each replacing only the first match in text the earlier ones may have
// changed. A missing match stops the run, so no unaltered program gets timed under an edit's name.
bool Apply(std::string& text, const std::vector<TextEdit>& edits) {
    for (const TextEdit& edit : edits) {
        const size_t at = text.find(edit.from);
        if (at == std::string::npos)
            return false;
        text.replace(at, edit.from.size(), edit.to);
    }
    return true;
}

} // namespace

kf::PinSet MainPassRig::BuildFor(const std::map<std::string, float>& settings) {
    Tavo_Filaro effect;
    const kf::MainBuilds& builds = effect.Built().mainBuilds;
    const auto valueOf = [&](const std::string& name) {
        return Setting(settings, name, effect.FindParam(name)->GetValue());
    };
    // The set is returned by value because builds refers into the local effect, which ends here.
    return builds.PinSets()[builds.IndexFor(valueOf)];
}

bool MainPassRig::Create(const kf::PinSet& build, int width, int height, const std::vector<TextEdit>& edits) {
    std::vector<std::string> names;
    for (const auto& param : effect_.Params())
        names.push_back(param->GetName());
    std::string text =
        ffglqs::FragmentHeader(true) + ffglqs::ParameterUniforms(names) + effect_.MainFragmentCode();
    // Edits come before PinUniforms, so their search strings must match the unpinned text.
    if (!Apply(text, edits))
        return false;
    // Widened before multiplying. 1920x1080 gives 2073600 and stays below the limit; 3840x2160
    // gives 8294400 and passes it.
    bigOutput_ = static_cast<long long>(width) * height > kInertiaFieldPixels;
    // The fields hold a body in motion: mid-grey mask, a motion history that shows the strands, a
    // spring displaced past its jitter threshold.
    const bool made =
        program_.Compile(ffglqs::kVertexStage, kf::PinUniforms(text, build)) && quad_.Create() &&
        kf::gl::CreateTarget(output_, width, height, GL_RGBA8) &&
        kf::gl::CreateTarget(input_, width, height, GL_RGBA8) &&
        kf::gl::CreateTarget(field_, kf::kFieldWidth, kf::FieldHeight(width, height), GL_RGBA16F);
    // The chain above stops at its first failure, so Release may meet targets that were never
    // made.
    if (!made) {
        Release();
        return false;
    }
    // The benchmark's edits that replace the input and motion reads use these same constants, 0.6,
    // 0.4, 0.3, 1.0 and 0.7; change them together.
    kf::gl::FillTarget(input_, 0.6f, 0.4f, 0.3f, 1.0f);
    kf::gl::FillTarget(field_, 0.7f, 0.6f, 0.004f, 0.003f);
    return true;
}

double MainPassRig::Draw(const std::map<std::string, float>& settings, float time) {
    if (!program_.IsCompiled())
        return -1.0;
    kf::gl::KeptFramebuffers bound(output_.framebuffer);
    kf::gl::ScopedProgram program(program_.Name());
    const GLuint fieldUnits[] = {kf::unit::kMask, kf::unit::kMotion, kf::unit::kPhysics, kf::unit::kInertia};
    kf::gl::ScopedTexture input(kf::unit::kInput, input_.texture);
    // One texture serves all four field units, so every field reads the same four values.
    kf::gl::ScopedTexture mask(fieldUnits[0], field_.texture), motion(fieldUnits[1], field_.texture);
    kf::gl::ScopedTexture physics(fieldUnits[2], field_.texture), inertia(fieldUnits[3], field_.texture);
    for (const auto& param : effect_.Params())
        program_.Set(param->GetName(), Setting(settings, param->GetName(), param->GetValue()));
    program_.SetInt("inputTexture", kf::unit::kInput);
    program_.SetInt("maskField", kf::unit::kMask);
    program_.SetInt("motionField", kf::unit::kMotion);
    program_.SetInt("physField", kf::unit::kPhysics);
    program_.SetInt("inertiaField", kf::unit::kInertia);
    program_.Set("fxInertiaPre", bigOutput_ ? 1.0f : 0.0f);
    program_.Set("maxUV", 1.0f, 1.0f);
    program_.Set("resolution", static_cast<float>(output_.width), static_cast<float>(output_.height));
    program_.Set("fieldTexel", 1.0f / static_cast<float>(field_.width),
                 1.0f / static_cast<float>(field_.height));
    program_.Set("time", time);
    glViewport(0, 0, output_.width, output_.height);
    return TimedDraw(quad_);
}

void MainPassRig::Release() {
    kf::gl::ReleaseTarget(field_);
    kf::gl::ReleaseTarget(input_);
    kf::gl::ReleaseTarget(output_);
    quad_.Release();
    program_.Release();
}

} // namespace kfbench

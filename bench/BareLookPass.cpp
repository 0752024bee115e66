#include "BareLookPass.h"

#include "TimedDraw.h"

#include "gl/ScopedBindings.h"
#include "glsl/BareLook.glsl.h"
#include "glsl/CommonLibraryFields.glsl.h"
#include "glsl/CommonLibraryNoise.glsl.h"
#include "glsl/FrameworkVertex.glsl.h"

#include <string>

namespace kfbench {

bool BareLookPass::Create() {
    // The noise block expects the fields block before it; what the look does not call is left out
    // by the compiler.
    const std::string fragment = std::string("#version 410 core\n"
                                             "out vec4 fragColor;\n"
                                             "uniform vec2 resolution;\n"
                                             "uniform float time;\n"
                                             "uniform float Inertia;\n") +
                                 kf::glsl::CommonLibraryFields + kf::glsl::CommonLibraryNoise +
                                 kf::glsl::BareLook;
    if (!program_.Compile(kf::glsl::FrameworkVertex, fragment) || !quad_.Create()) {
        Release();
        return false;
    }
    // The driver may finish building the program at its first draw; that belongs to no timed draw.
    return Draw(8, 8) >= 0.0;
}

double BareLookPass::Draw(int width, int height, float time) {
    if (!program_.IsCompiled() || width <= 0 || height <= 0)
        return -1.0;
    if (target_.width != width || target_.height != height) {
        kf::gl::ReleaseTarget(target_);
        if (!kf::gl::CreateTarget(target_, width, height, GL_RGBA8))
            return -1.0;
    }
    kf::gl::KeptFramebuffers bound(target_.framebuffer);
    kf::gl::ScopedProgram program(program_.Name());
    glViewport(0, 0, width, height);
    program_.Set("resolution", static_cast<float>(width), static_cast<float>(height));
    program_.Set("time", time);
    const std::pair<const char*, float> defaults[] = {
        {"Density", 32.0f}, {"Width", 0.3f}, {"Glow", 0.5f}, {"Dash", 0.7f}, {"Speed", 1.0f}};
    for (const auto& [name, value] : defaults)
        program_.Set(name, value);
    return TimedDraw(quad_);
}

void BareLookPass::Release() {
    kf::gl::ReleaseTarget(target_);
    quad_.Release();
    program_.Release();
}

} // namespace kfbench

// Filaro's main program drawn on its own, as the frame driver draws it, over field textures of the
// frame's sizes: the builds a frame picks, and the one program with every branch that was the only
// build before (nothing pinned).
#pragma once

#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "plugin/TavoFilaro.h"
#include "shaders/MainBuilds.h"

#include <map>
#include <string>
#include <vector>

namespace kfbench {

// A change to the program text that leaves one part of the pass out, to time what that part costs.
struct TextEdit {
    std::string from;
    std::string to;
};

class MainPassRig {
public:
    // Compiles `build` of the main program on the current context for width x height output, with
    // `edits` applied to its text; fails when an edit finds nothing to change.
    bool Create(const kf::PinSet& build, int width, int height, const std::vector<TextEdit>& edits = {});
    // Draws one main pass with the effect's defaults overridden by `settings` and waits for it:
    // milliseconds, or a negative value when it could not draw.
    double Draw(const std::map<std::string, float>& settings, float time);
    void Release();

    // The build the frame driver picks for these settings.
    static kf::PinSet BuildFor(const std::map<std::string, float>& settings);

private:
    Tavo_Filaro effect_;
    kf::gl::Program program_;
    kf::gl::ScreenQuad quad_;
    kf::gl::RenderTarget output_;
    kf::gl::RenderTarget input_;
    kf::gl::RenderTarget field_;
    bool bigOutput_ = false;
};

} // namespace kfbench

// Runs GLSL the way the plug-in does: programs composed from the kit header, the parameter
// uniforms and the framework blocks, drawn over the kit's vertex stage into a float target on a
// real headless GL 4.1 core context, and read back for comparison.
#pragma once

#include "shaders/Composer.h"

#include "GLTest.h"
#include "kfhost/GLHelpers.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kftest {

using Vec4 = std::array<float, 4>;

// The parameters of a Filaro instance, in host order: each one is a float uniform of the program.
const std::vector<std::string>& FilaroParameterNames();

// Kit header, one uniform per parameter, then the composed main code: the complete fragment
// program the kit compiles for an effect.
std::string MainProgramText(const kf::ComposeRequest& request,
                            const std::vector<std::string>& parameters = FilaroParameterNames());
// The same for a pre or state text of the composer.
std::string PassProgramText(const std::string& passCode);
// The library around an effect with a bare main instead of the main wrapper, so the effect's value
// comes back exactly as its functions gave it.
std::string LibraryProgramText(const std::string& effectSource);

// Everything one draw reads besides the program text. Textures are bound to the units the frame
// driver uses, by sampler name.
struct Scene {
    int width = 1;
    int height = 1;
    std::map<std::string, std::vector<float>> uniforms; // 1, 2 or 4 floats each
    std::map<std::string, unsigned> textures;           // sampler name -> GL texture
};

// One case of an evaluation table: a GLSL expression (float, vec2, vec3 or vec4) that may read
// its own arguments as the vec4 `A`. Values reach the program as uniforms, so nothing is folded
// away by the compiler.
struct Case {
    std::string expression;
    Vec4 args{};
};

// Draws on the current context.
class GlslRig {
public:
    // Draws the fragment program over the scene and returns width * height pixels, GL row order.
    // Empty when the program does not compile or link (the driver's message is on stdout).
    std::vector<Vec4> Run(const std::string& fragmentText, const Scene& scene);

    // Composes an effect whose pixel column i evaluates cases[i] through the library (see
    // LibraryProgramText) and returns one value per case. `declarations` go ahead of the cases.
    std::vector<Vec4> Evaluate(const std::vector<Case>& cases, Scene scene = {},
                               const std::string& declarations = "");

    // Float textures that live until ReleaseTextures (linear filtering, clamped edges).
    unsigned Texture(int width, int height, const std::vector<float>& rgba);
    // A field that holds one value everywhere.
    unsigned Constant(const Vec4& value);
    void ReleaseTextures() { textures_.clear(); }

private:
    std::vector<kfhost::Texture> textures_;
};

// A GLSL test on the fixture's context: the rig's textures go before the count of what is left.
class GlslTest : public GLTest {
protected:
    void TearDown() override {
        rig.ReleaseTextures();
        GLTest::TearDown();
    }

    GlslRig rig;
};

// Adds one texel to a texture's floats.
void Append(std::vector<float>& rgba, const Vec4& texel);

// The straight-colour and luma rules of the library, for expected values.
std::array<float, 3> Straight(const Vec4& pm);
float Luma(const std::array<float, 3>& c);

} // namespace kftest

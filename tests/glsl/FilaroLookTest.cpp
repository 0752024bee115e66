// The Filaro look drawn by its complete main program over controlled fields: a constant motion
// history, a body at rest, a flat subject. Set KF_LOOK_PNG_DIR to also get the pictures as PNG files.
#include "Compare.h"

#include "glsl/Filaro.glsl.h"
#include "kfhost/Png.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

using kftest::Scene;
using kftest::Vec4;
using Params = std::map<std::string, float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Params& Defaults() {
    static const Params defaults{
        {"Density", 32},     {"Width", 0.3f}, {"Glow", 0.5f},        {"Desat", 0.9f},
        {"Speed", 1},        {"Dash", 0.7f},  {"Motion_Sens", 0.6f}, {"Motion_Decay", 0.95f},
        {"Volume_3D", 0},    {"Mix", 1},      {"Studio_3D", 0},      {"Debris", 0.35f},
        {"Collide", 1},      {"Ground", 1},   {"Material", 0},       {"Edge_Smooth", 0.8f},
        {"Inertia", 1},      {"Scope", 0},    {"Mask_Source", 0},    {"Luma_Key", 0.12f},
        {"Render_Scale", 0},
    };
    return defaults;
}

const Vec4 kPalette[5] = {{0.2f, 0.9f, 1.0f, 0},
                          {1.0f, 0.55f, 0.15f, 0},
                          {1, 1, 1, 0},
                          {0.25f, 0.45f, 1.0f, 0},
                          {1.0f, 0.25f, 0.3f, 0}};

// An input frame as a host hands it over: the picture in the lower-left part of a larger texture.
struct Input {
    unsigned texture;
    int width, height;
    int hardwareWidth, hardwareHeight;
};

// Straight colour: red rises to the right, green upwards, blue falls to the right. Coverage: none
// in the bottom eighth, then rising from 0.4 to 1. Premultiplied, as every texture between passes.
Vec4 PictureTexel(int x, int y, int width, int height) {
    const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
    const float a = v < 0.125f ? 0.0f : 0.4f + 0.6f * v;
    return {u * a, v * a, (1 - u) * a, a};
}

class Look : public kftest::GlslTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kftest::GlslTest::SetUp());
        program = kftest::MainProgramText({kf::glsl::Filaro, /*make3D=*/true});
    }

    // Padding is bright green, so a read outside the picture shows.
    Input Picture(int width, int height, int hardwareWidth, int hardwareHeight) {
        std::vector<float> rgba;
        for (int y = 0; y < hardwareHeight; ++y)
            for (int x = 0; x < hardwareWidth; ++x) {
                const Vec4 v = x < width && y < height ? PictureTexel(x, y, width, height) : Vec4{0, 1, 0, 1};
                kftest::Append(rgba, v);
            }
        return {rig.Texture(hardwareWidth, hardwareHeight, rgba), width, height, hardwareWidth,
                hardwareHeight};
    }

    Input Transparent(int width, int height) {
        return {rig.Texture(width, height, std::vector<float>(size_t(width) * height * 4, 0.0f)), width,
                height, width, height};
    }

    // One frame at the input's size with a constant motion history, a body at rest and a flat subject.
    Scene Frame(const Input& input, float history, const Params& changes = {}, float time = 0) {
        Scene scene{input.width, input.height, {}, {}};
        for (const auto& [name, value] : Defaults())
            scene.uniforms[name] = {changes.count(name) ? changes.at(name) : value};
        scene.uniforms["maxUV"] = {float(input.width) / input.hardwareWidth,
                                   float(input.height) / input.hardwareHeight};
        scene.uniforms["time"] = {time};
        scene.uniforms["lookTime"] = {time * scene.uniforms["Speed"][0]}; // as sent early in a show
        scene.textures = {{"inputTexture", input.texture},
                          {"motionField", rig.Constant({history, 0, 0.5f, 1})},
                          {"physField", rig.Constant({})},
                          {"maskField", rig.Constant({1, 1, 1, 0.5f})}};
        return scene;
    }

    std::vector<Vec4> Draw(const Scene& scene, const char* pngName = nullptr) {
        std::vector<Vec4> pixels = rig.Run(program, scene);
        EXPECT_EQ(pixels.size(), size_t(scene.width) * scene.height) << "the Filaro program did not build";
        pixels.resize(size_t(scene.width) * scene.height);
        if (pngName)
            SavePng(pngName, pixels, scene.width, scene.height);
        return pixels;
    }

    // Premultiplied output over black, for looking at.
    static void SavePng(const std::string& name, const std::vector<Vec4>& pixels, int width, int height) {
        const char* folder = std::getenv("KF_LOOK_PNG_DIR");
        if (!folder)
            return;
        std::vector<uint8_t> rgba;
        for (const Vec4& p : pixels)
            for (int c = 0; c < 4; ++c)
                rgba.push_back(uint8_t(std::clamp(c == 3 ? 1.0f : p[c], 0.0f, 1.0f) * 255.0f + 0.5f));
        kfhost::writePng(std::string(folder) + "/" + name + ".png", uint32_t(width), uint32_t(height), rgba,
                         true);
    }

    std::string program;
};

TEST_F(Look, WithoutRecentMotionOnlyTheDimmedDesaturatedPictureShows) {
    const Input input = Picture(160, 90, 256, 128);
    struct Row {
        float history, desat;
    };
    for (const Row row : {Row{0.2f, 0.9f}, Row{0.0f, 0.9f}, Row{0.2f, 0.0f}, Row{0.1f, 1.0f}}) {
        const std::vector<Vec4> got = Draw(Frame(input, row.history, {{"Desat", row.desat}}),
                                           row.desat == 0.9f && row.history == 0 ? "still" : nullptr);
        for (int y = 0; y < input.height; ++y)
            for (int x = 0; x < input.width; ++x) {
                const Vec4 texel = PictureTexel(x, y, input.width, input.height);
                const std::array<float, 3> s = kftest::Straight(texel);
                const float grey = kftest::Luma(s), a = texel[3];
                Vec4 want{0, 0, 0, a};
                for (int c = 0; c < 3; ++c)
                    want[c] = (s[c] + (grey - s[c]) * row.desat) * 0.85f * a;
                ASSERT_TRUE(kftest::Near(got[y * input.width + x], want, 1e-5f))
                    << "history " << row.history << ", Desat " << row.desat << ", pixel " << x << ", " << y;
            }
    }
}

TEST_F(Look, MixZeroGivesTheInputWhateverTheOtherParameters) {
    const Input input = Picture(160, 90, 256, 128);
    const std::vector<Vec4> got =
        Draw(Frame(input, 1, {{"Mix", 0}, {"Density", 120}, {"Glow", 1}, {"Volume_3D", 0.8f}, {"Dash", 0}}));
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x)
            ASSERT_TRUE(
                kftest::Near(got[y * input.width + x], PictureTexel(x, y, input.width, input.height), 1e-5f))
                << "pixel " << x << ", " << y;
}

// Over a transparent input the strands bring their own coverage th, and their colour is the
// palette entry c of their band: straight colour clamp(1.3 c th), coverage clamp(th).
TEST_F(Look, OverATransparentInputOnlyPaletteStrandsShowWithTheirOwnCoverage) {
    const Input input = Transparent(160, 90);
    const std::vector<Vec4> got = Draw(Frame(input, 1, {{"Density", 20}, {"Dash", 0.3f}}), "strands-alone");
    bool seen[5] = {};
    int strandPixels = 0;
    for (const Vec4& p : got) {
        ASSERT_TRUE(kftest::IsPremultiplied(p)) << kftest::Show(p);
        if (p[3] < 0.05f || p[3] > 0.95f)
            continue;
        ++strandPixels;
        int match = -1;
        for (int k = 0; k < 5; ++k) {
            Vec4 want{0, 0, 0, p[3]};
            for (int c = 0; c < 3; ++c)
                want[c] = std::min(kPalette[k][c] * p[3] * 1.3f, 1.0f) * p[3];
            if (kftest::Near(p, want, 2e-4f))
                match = k;
        }
        ASSERT_GE(match, 0) << kftest::Show(p) << " is no palette strand";
        seen[match] = true;
    }
    EXPECT_GT(strandPixels, int(got.size()) / 10);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(seen[k]) << "palette entry " << k << " never drawn";
}

// With unbroken strands (Dash 0) every band carries a halo: none at Glow 0, where everything
// beyond the thin core stays fully transparent.
TEST_F(Look, GlowZeroRemovesTheHalo) {
    const Input input = Transparent(160, 90);
    const Params thin{{"Density", 5}, {"Width", 0}, {"Dash", 0}};
    auto transparentShare = [&](float glow) {
        Params params = thin;
        params["Glow"] = glow;
        const std::vector<Vec4> got = Draw(Frame(input, 1, params));
        return float(std::count_if(got.begin(), got.end(), [](const Vec4& p) { return p[3] == 0; })) /
               got.size();
    };
    EXPECT_GT(transparentShare(0), 0.4f);
    EXPECT_LT(transparentShare(1), 0.01f);
}

// Strand pixels are those a Dash 0 picture covers well (there a strand is at least half strength
// all along); a strand pixel is broken where its coverage nearly vanishes. Higher values leave ever
// shorter dashes, until Dash 1 keeps only the noise's highest stretches.
TEST_F(Look, DashBreaksMoreOfEveryStrandAsItRises) {
    const Input input = Transparent(320, 180);
    auto coverage = [&](float dash) {
        const Params thick{{"Density", 10}, {"Width", 1}, {"Glow", 0}, {"Dash", dash}};
        return Draw(Frame(input, 1, thick), dash == 1 ? "dash-1" : nullptr);
    };
    const std::vector<Vec4> unbroken = coverage(0);
    auto brokenShare = [&](const std::vector<Vec4>& got) {
        int strand = 0, broken = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (unbroken[i][3] < 0.4f)
                continue;
            ++strand;
            broken += got[i][3] < 0.05f ? 1 : 0;
        }
        EXPECT_GT(strand, int(got.size()) / 20);
        return float(broken) / float(std::max(strand, 1));
    };
    const float low = brokenShare(coverage(0.4f)), usual = brokenShare(coverage(0.7f)),
                high = brokenShare(coverage(1));
    EXPECT_GT(low, 0.05f);
    EXPECT_GT(usual, low + 0.1f);
    EXPECT_GT(high, usual + 0.1f);
    EXPECT_GT(high, 0.7f) << "Dash 1 keeps only short dashes";
}

TEST_F(Look, SpeedZeroFreezesThePattern) {
    const Input input = Picture(160, 90, 256, 128);
    for (float speed : {0.0f, 1.0f}) {
        const std::vector<Vec4> early =
            Draw(Frame(input, 1, {{"Speed", speed}}, 0), speed > 0 ? "strands" : nullptr);
        const std::vector<Vec4> late = Draw(Frame(input, 1, {{"Speed", speed}}, 3.7f));
        int changed = 0;
        for (size_t i = 0; i < early.size(); ++i)
            changed += kftest::Near(early[i], late[i], 0) ? 0 : 1;
        if (speed == 0)
            EXPECT_EQ(changed, 0) << "Speed 0";
        else
            EXPECT_GT(changed, int(early.size()) / 4) << "Speed 1 must move the strands";
    }
}

// NaN and infinity in the input, in the fields' reach and in parameter values: the output stays
// finite everywhere, and a valid premultiplied colour wherever the studio look is off.
TEST_F(Look, NonFiniteInputAndParametersNeverReachTheOutput) {
    const Vec4 poison[] = {{kNaN, 0, 0, 1},
                           {kInf, kInf, kInf, kInf},
                           {0.2f, 0.3f, 0.4f, -kInf},
                           {1e30f, 0, 0, 1},
                           {0.2f, 0.1f, 0.3f, 0.6f}};
    std::vector<float> rgba;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            kftest::Append(rgba, poison[(x + y) % 5]);
    const Input input{rig.Texture(32, 18, rgba), 32, 18, 32, 18};
    std::vector<float> outline;
    for (int i = 0; i < 16 * 16; ++i) {
        const float m = (i % 16) / 15.0f; // the subject fills the right side, its outline crosses the middle
        kftest::Append(outline, {m, m, m, 0.5f});
    }
    const unsigned outlineMask = rig.Texture(16, 16, outline);
    struct Row {
        const char* what;
        Params params;
        bool studio;
    };
    const Row rows[] = {
        {"defaults", {}, false},
        {"studio and relief", {{"Studio_3D", 1}, {"Volume_3D", 1}}, true},
        {"non-finite density and speed", {{"Density", kNaN}, {"Speed", kInf}}, false},
        {"non-finite mix, glow and width", {{"Mix", kNaN}, {"Glow", kInf}, {"Width", -kInf}}, false},
        {"non-finite studio and inertia",
         {{"Studio_3D", kNaN}, {"Inertia", kNaN}, {"Volume_3D", kNaN}},
         false},
    };
    for (const Row& row : rows) {
        Scene scene = Frame(input, 1, row.params);
        scene.textures["maskField"] = outlineMask;
        scene.uniforms["fieldTexel"] = {1 / 16.0f, 1 / 16.0f};
        for (const Vec4& p : Draw(scene)) {
            ASSERT_TRUE(kftest::IsFinite(p)) << row.what << ": " << kftest::Show(p);
            ASSERT_TRUE(row.studio || kftest::IsPremultiplied(p)) << row.what << ": " << kftest::Show(p);
        }
    }
}

} // namespace

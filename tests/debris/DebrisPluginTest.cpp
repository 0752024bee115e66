// The debris layer through plugMain on Filaro, as a host drives it: which target the main pass
// draws into, which material "Auto" is, and that the layer leaves nothing behind.
#include <GLTest.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The effect's clock follows the host's time, so instances given the same frames draw the same.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

constexpr uint32_t kWidth = 64, kHeight = 36;
constexpr float kNone = 0, kAuto = 1, kSolid = 3, kLight = 8, kSparks = 9;
constexpr float kHalfScale = 3;

// A keyed figure: an opaque light square of side 12 at x over a half-covered grey background.
std::vector<uint8_t> FigureAt(int x) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t col = 0; col < kWidth; ++col) {
            const bool inside = int(col) >= x && int(col) < x + 12 && y >= 10 && y < 22;
            uint8_t* p = &pixels[(y * kWidth + col) * 4];
            p[0] = p[1] = p[2] = inside ? 230 : 40;
            p[3] = inside ? 255 : 128;
        }
    return pixels;
}

int LiveTextures() {
    return kfhost::takeGLObjectCensus().textures;
}

// The largest difference of any channel between two pictures, in 0..255.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

class DebrisPluginTest : public kftest::GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kDemoClock);
        kftest::GLTest::SetUp();
        ASSERT_TRUE(library.ok()) << library.error();
        input = kfhost::createTextureRGBA8(kWidth, kHeight, nullptr);
        output = kfhost::createFramebuffer(kWidth, kHeight);
    }

    void TearDown() override {
        input = kfhost::Texture{};
        output = kfhost::Framebuffer{};
        kftest::GLTest::TearDown();
    }

    // A Filaro instance keyed on alpha, with the settings given.
    std::unique_ptr<kfhost::HostInstance> Instance(std::vector<std::pair<std::string, float>> settings) {
        auto instance = std::make_unique<kfhost::HostInstance>(library);
        if (!instance->instantiate(kWidth, kHeight))
            return nullptr;
        settings.insert(settings.begin(), {{"Scope", 1.0f}, {"Mask_Source", 0.0f}, {"Debris", 1.0f}});
        for (const auto& [name, value] : settings)
            if (!instance->setParameter(name, value))
                return nullptr;
        return instance;
    }

    // `frames` host frames of the figure moving right (or standing at x = 20); the last picture.
    std::vector<uint8_t> Run(kfhost::HostInstance& instance, int frames, bool moving) {
        for (int frame = 0; frame < frames; ++frame) {
            const std::vector<uint8_t> picture = FigureAt(moving ? 4 + 3 * frame : 20);
            kfhost::updateTextureRGBA8(input, picture.data());
            EXPECT_TRUE(instance.setTime(frame / 30.0));
            EXPECT_TRUE(instance.processFrame(input.asInput(), output.fbo));
        }
        return kfhost::readPixelsRGBA8(output);
    }

    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
    kfhost::Texture input;
    kfhost::Framebuffer output;
};

TEST_F(DebrisPluginTest, AMovingFigureShedsPiecesAndAutoIsFilarosLight) {
    std::vector<uint8_t> pictures[4];
    const float materials[4] = {kNone, kLight, kAuto, kSparks};
    for (int i = 0; i < 4; ++i) {
        auto instance = Instance({{"Material", materials[i]}});
        ASSERT_TRUE(instance);
        pictures[i] = Run(*instance, 12, true);
    }
    EXPECT_GT(LargestDifference(pictures[1], pictures[0]), 40) << "Light pieces show";
    EXPECT_EQ(LargestDifference(pictures[2], pictures[1]), 0) << "Auto draws exactly what Light draws";
    EXPECT_GT(LargestDifference(pictures[3], pictures[1]), 40) << "Sparks look unlike Light";
}

// With nothing moving no piece is born, so the picture is the effect's, drawn at half size either
// way: into the debris layer's effect target instead of the scaled target, with no blit after it.
TEST_F(DebrisPluginTest, ActiveDebrisDrawsTheMainPassIntoItsOwnTargetAtRenderSize) {
    struct Case {
        const char* what;
        float material, amount;
        int extraTextures; // beyond those of a frame without debris
    } cases[] = {
        {"no material", kNone, 1.0f, 0},
        {"no debris asked", kSparks, 0.001f, 0},
        {"active: state, atlas and tile bins, and the effect target in place of the scaled one", kSparks,
         1.0f, 11},
    };
    const int before = LiveTextures();
    std::vector<uint8_t> withoutDebris;
    int withoutDebrisTextures = 0;
    for (const Case& c : cases) {
        auto instance =
            Instance({{"Render_Scale", kHalfScale}, {"Material", c.material}, {"Debris", c.amount}});
        ASSERT_TRUE(instance);
        const std::vector<uint8_t> picture = Run(*instance, 4, false);
        const int textures = LiveTextures() - before;
        if (withoutDebris.empty()) {
            withoutDebris = picture;
            withoutDebrisTextures = textures;
        }
        EXPECT_EQ(textures - withoutDebrisTextures, c.extraTextures) << c.what;
        EXPECT_LE(LargestDifference(picture, withoutDebris), 1) << c.what;
    }
}

// Heavy pieces shed by the figure fall to the bottom of the frame. Ground turns the floor on above one half
// only: every value up to 0.5 draws what 0 draws (the pieces fall out of the frame), every value above it
// what 1 draws (they land and lie there).
TEST_F(DebrisPluginTest, GroundMakesAFloorOnlyAboveOneHalf) {
    const auto picture = [&](float ground) {
        auto instance = Instance({{"Material", kSolid}, {"Collide", 1.0f}, {"Ground", ground}});
        EXPECT_TRUE(instance);
        return instance ? Run(*instance, 30, true) : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> noFloor = picture(0.0f), floor = picture(1.0f);
    ASSERT_GT(LargestDifference(noFloor, floor), 40) << "pieces lie on the floor";
    for (const float ground : {0.49f, 0.5f})
        EXPECT_EQ(LargestDifference(picture(ground), noFloor), 0) << "Ground " << ground;
    EXPECT_EQ(LargestDifference(picture(0.51f), floor), 0) << "Ground 0.51";
}

TEST_F(DebrisPluginTest, NoGLObjectLivesOnAfterTheInstance) {
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    {
        auto instance = Instance({{"Material", kSparks}, {"Render_Scale", kHalfScale}});
        ASSERT_TRUE(instance);
        Run(*instance, 6, true);
        ASSERT_TRUE(instance->setParameter("Render_Scale", 1.0f)); // a new size: another effect target
        Run(*instance, 2, true);
        EXPECT_GT(LiveTextures(), before.textures);
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), before) << kfhost::takeGLObjectCensus().describe();
}

} // namespace

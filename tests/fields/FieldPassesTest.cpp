// The motion, reveal, stabilisation and physics passes run on a real driver and are read back.
#include "gl/ScreenQuad.h"
#include "glsl/RevealField.glsl.h"
#include "glsl/Stabilise.glsl.h"
#include "pipeline/MotionPass.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"
#include "pipeline/PhysicsPasses.h"
#include "pipeline/Stabilisation.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include "../pipeline/SolidPicture.h"
#include "DirtyTextureMemory.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kFieldHeight = 16;

std::vector<uint8_t> Grey(int width, int height, uint8_t level) {
    return SolidPicture(width, height, level, level, level, 255);
}

// The edges may be given in falling order, since both differences then change sign: Smoothstep(4,
// -4, x) is 1 at x = -4, 0.5 at 0 and 0 at 4. Equal edges would divide by zero.
float Smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Owns the context, the quad and the field targets that the motion and physics cases share. The
// context is declared first and so destroyed last, and TearDown releases the other GL objects
// while it still exists.
class FieldPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        ASSERT_EQ(fields.Setup(kf::kFieldWidth, kFieldHeight, true, false),
                  kf::FieldTargets::Outcome::Recreated);
        // One texel's step in uv. A case that sets the fields up at another size must set these
        // two again.
        frame.fieldTexel[0] = 1.0f / kf::kFieldWidth;
        frame.fieldTexel[1] = 1.0f / kFieldHeight;
    }

    void TearDown() override {
        fields.Release();
        quad.Release();
    }

    // Returns four floats per texel, row by row, so texel (x, y) starts at (y * width + x) * 4.
    std::vector<float> Read(const kf::gl::RenderTarget& target) const {
        return kfhost::readPixelsRGBA32F(target.framebuffer, target.width, target.height);
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::FieldTargets fields;
    kf::FrameState frame;
};

class MotionPassTest : public FieldPassTest {
protected:
    void SetUp() override {
        FieldPassTest::SetUp();
        ASSERT_TRUE(motion.Program().Compile());
    }
    void TearDown() override {
        motion.Program().Release();
        FieldPassTest::TearDown();
    }

    // One motion pass over a grey picture; returns the centre texel of the new motion field.
    std::vector<float> Step(uint8_t level, float sens, float decay) {
        // This texture lives for one call only, so every Step sets frame.input again and reads the
        // result back before returning.
        kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, Grey(64, 36, level).data());
        frame.input = input.name;
        motion.Run(fields, frame, sens, decay, quad);
        const std::vector<float> field = Read(fields.motion.Latest());
        const size_t centre =
            (static_cast<size_t>(kFieldHeight / 2) * kf::kFieldWidth + kf::kFieldWidth / 2) * 4;
        // Of the four values, 0 is the motion that fades by the decay, 1 this frame's raw change
        // and 2 the luma that the next frame compares with.
        return {field.begin() + centre, field.begin() + centre + 4};
    }

    kf::MotionPass motion;
};

TEST_F(MotionPassTest, FirstTwoFramesIgnoreHistoryAndRecordTheLuma) {
    // The jump from 40 to 220 is 0.71 of the range, far past the full threshold of sensitivity 1,
    // so zeros on the second frame can only come from the warm-up.
    for (uint8_t level : {40, 220}) {
        const std::vector<float> texel = Step(level, 1.0f, 0.92f);
        EXPECT_EQ(texel[0], 0.0f);
        EXPECT_EQ(texel[1], 0.0f);
        EXPECT_NEAR(texel[2], level / 255.0f, 2e-3f);
    }
    // The third frame sees the change from 220 back to 40, which also proves that the luma was
    // recorded while the output was held at zero.
    EXPECT_GT(Step(40, 1.0f, 0.92f)[1], 0.99f) << "the third frame compares with the second";
}

TEST_F(MotionPassTest, SensitivitySetsTheLumaChangeThatCounts) {
    struct Case {
        float sens;
        uint8_t change; // in 1/255
    };
    // Sensitivity 1 starts at 0.012 and is full from 0.05; sensitivity 0 starts at 0.14, full from 0.37.
    const Case cases[] = {{1.0f, 2}, {1.0f, 6}, {1.0f, 13}, {0.0f, 35}, {0.0f, 60}, {0.0f, 95}};
    for (const Case& c : cases) {
        // Restarting the warm-up makes the two steps at level 100 mere recordings, so the case
        // before leaves no trace and the third step measures exactly the change under test.
        fields.motionWarmUp.Reset();
        Step(100, c.sens, 0.0f);
        Step(100, c.sens, 0.0f);
        const float raw = Step(static_cast<uint8_t>(100 + c.change), c.sens, 0.0f)[1];
        // The threshold runs linearly from 0.14 at sensitivity 0 to 0.012 at 1, and the full point
        // is 2.5 * thr + 0.02. For sensitivity 1 and a change of 6/255 = 0.0235, t is 0.0115 /
        // 0.038 = 0.30 and about 0.22 is expected; changes of 2/255 and 13/255 fall outside the
        // ramp and give 0 and 1.
        const float thr = 0.14f + (0.012f - 0.14f) * c.sens;
        EXPECT_NEAR(raw, Smoothstep(thr, 2.5f * thr + 0.02f, c.change / 255.0f), 0.02f)
            << "sens " << c.sens << ", change " << int(c.change) << "/255";
    }
}

TEST_F(MotionPassTest, HistoryFadesByTheDecayEveryStillFrame) {
    for (float decay : {0.92f, 0.0f}) {
        fields.motionWarmUp.Reset();
        Step(30, 1.0f, decay);
        Step(30, 1.0f, decay);
        // The jump from 30 to 200 fills the motion value to 1. The steps after it repeat level
        // 200, so nothing new is added and only the history is left.
        ASSERT_GT(Step(200, 1.0f, decay)[0], 0.99f);
        float expected = 1.0f;
        for (int still = 0; still < 3; ++still) {
            // For 0.92 the expected values are 0.92, 0.846 and 0.779; a decay of 0 drops the
            // history in the first still frame.
            expected *= decay;
            EXPECT_NEAR(Step(200, 1.0f, decay)[0], expected, 2e-3f)
                << "decay " << decay << ", frame " << still;
        }
    }
}

// Draws one framework pass program into an RGBA8 target the size of its inputs.
class PicturePassTest : public ::testing::Test {
protected:
    static constexpr int kSize = 16;

    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(kf::gl::CreateTarget(target, kSize, kSize, GL_RGBA8));
    }
    void TearDown() override {
        kf::gl::ReleaseTarget(target);
        quad.Release();
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::gl::RenderTarget target;
};

TEST_F(PicturePassTest, RevealNeedsAChangedBlockNotASinglePixel) {
    kf::PassProgram reveal(kf::glsl::RevealField);
    ASSERT_TRUE(reveal.Compile());
    const std::vector<uint8_t> before = Grey(kSize, kSize, 60);
    kfhost::Texture previous = kfhost::createTextureRGBA8(kSize, kSize, before.data());
    // Allocated without data, so its contents must not matter: the decay of 0 set below takes the
    // old trail out of the result.
    kfhost::Texture trail = kfhost::createTextureRGBA8(kSize, kSize, nullptr);
    struct Case {
        int halfWidth; // 0 = one pixel, 1 = a 3 x 3 block
        float centreRaw;
    };
    // The lone pixel must leave the output at 0 and the 3 x 3 block must reach full strength at
    // its centre, though both change by the same 170 levels.
    for (const Case c : {Case{0, 0.0f}, Case{1, 1.0f}}) {
        std::vector<uint8_t> after = before;
        for (int y = 8 - c.halfWidth; y <= 8 + c.halfWidth; ++y)
            for (int x = 8 - c.halfWidth; x <= 8 + c.halfWidth; ++x)
                std::fill_n(after.begin() + (y * kSize + x) * 4, 3, uint8_t{230});
        kfhost::Texture current = kfhost::createTextureRGBA8(kSize, kSize, after.data());
        {
            // The inner block ends the draw and the texture bindings before the target is read
            // back.
            const kf::gl::Program& program = reveal.Program();
            kf::PassDraw draw(target, program, 0);
            kf::gl::ScopedTexture cur(0, current.name), prev(1, previous.name), hist(2, trail.name);
            program.SetInt("curTex", 0);
            program.SetInt("prevTex", 1);
            program.SetInt("histTex", 2);
            program.Set("texel", 1.0f / kSize, 1.0f / kSize);
            // The threshold is 0.14 - 0.066 = 0.074, while the changed pixels differ by 170/255 =
            // 0.67, so a zero for the lone pixel is not due to a weak change.
            program.Set("thr", 0.14f - 0.11f * 0.6f);
            program.Set("decay", 0.0f);
            program.Set("warm", 1.0f);
            quad.Draw();
        }
        const std::vector<uint8_t> out = kfhost::readPixelsRGBA8(target.framebuffer, kSize, kSize);
        // Offset 1 is the green channel, which holds the raw change.
        EXPECT_EQ(out[(8 * kSize + 8) * 4 + 1], static_cast<uint8_t>(c.centreRaw * 255)) << c.halfWidth;
        uint8_t strongest = 0;
        for (size_t i = 1; i < out.size(); i += 4)
            strongest = std::max(strongest, out[i]);
        // The peak over the whole picture shows that the lone pixel does not leak into a neighbour
        // either, which the centre alone would miss.
        EXPECT_EQ(strongest, static_cast<uint8_t>(c.centreRaw * 255)) << c.halfWidth;
    }
    reveal.Release();
}

TEST_F(PicturePassTest, StabilisationSmoothsSmallAlphaStepsAndKeepsFadingColour) {
    kf::PassProgram stabilise(kf::glsl::Stabilise);
    ASSERT_TRUE(stabilise.Compile());
    // Here 1 - 0.72 = 0.28, the smallest share of the new frame that is blended in.
    const float amin = 1.0f - std::pow(0.9f * 0.8f, 1.0f); // "Edge_Smooth" 0.8 at 60 frames per second
    struct Case {
        uint8_t previous[4];
        uint8_t current[4];
        float alpha; // expected output alpha
        float red;   // expected output red (premultiplied)
    };
    // In levels this is 200 + 0.28 * 13 = 203.6. The step of 13/255 is small enough to be
    // smoothed, whereas the second case's step of 153/255 has to pass unsmoothed.
    const float small = 200.0f / 255 + amin * (13.0f / 255); // a step of 0.05 taken at amin
    // In levels this is 26 - 0.28 * 23 = 19.6. Red is expected to equal alpha because the previous
    // frame was pure premultiplied red.
    const float fading = 26.0f / 255 + amin * (3.0f - 26.0f) / 255;
    const Case cases[] = {
        {{200, 200, 200, 200}, {213, 213, 213, 213}, small, small},
        {{50, 50, 50, 50}, {203, 203, 203, 203}, 203.0f / 255, 203.0f / 255}, // 0.6 at once
        // The subject fades: red from the last frame, not the input's green.
        {{26, 0, 0, 26}, {0, 3, 0, 3}, fading, fading},
    };
    for (const Case& c : cases) {
        kfhost::Texture previous = kfhost::createTextureRGBA8(
            kSize, kSize,
            SolidPicture(kSize, kSize, c.previous[0], c.previous[1], c.previous[2], c.previous[3]).data());
        kfhost::Texture current = kfhost::createTextureRGBA8(
            kSize, kSize,
            SolidPicture(kSize, kSize, c.current[0], c.current[1], c.current[2], c.current[3]).data());
        {
            const kf::gl::Program& program = stabilise.Program();
            kf::PassDraw draw(target, program, 0);
            kf::gl::ScopedTexture cur(0, current.name), prev(1, previous.name);
            program.SetInt("inputTexture", 0);
            program.SetInt("prevTex", 1);
            program.Set("amin", amin);
            program.Set("warm", 1.0f);
            quad.Draw();
        }
        const std::vector<uint8_t> out = kfhost::readPixelsRGBA8(target.framebuffer, kSize, kSize);
        // The target stores 8 bits, so the tolerance of 1.5 levels leaves room for rounding.
        EXPECT_NEAR(out[3] / 255.0f, c.alpha, 1.5f / 255) << "alpha " << int(c.current[3]);
        EXPECT_NEAR(out[0] / 255.0f, c.red, 1.5f / 255) << "alpha " << int(c.current[3]);
        // Only the fading case has a green input of 3, and none of it may show. The grey cases
        // must stay grey, with green equal to red.
        EXPECT_EQ(out[1], c.current[1] == 3 ? 0 : out[0]);
    }
    stabilise.Release();
}

// The "stab" group as the frame driver runs it: the steadied copy and the reveal trail, each an
// 8-bit pair that feeds on its own previous frame.
class StabGroupTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        MakePrograms();
        input = kfhost::createTextureRGBA8(kSize, kSize, nullptr);
    }

    // Both programs, as instantiation and the frames' build queue make them before the group draws.
    void MakePrograms() {
        // Release drops the programs with the pairs, so a case that releases the group between
        // rounds has to call this again before the next Step.
        ASSERT_TRUE(stab.StabiliseProgram().Compile());
        ASSERT_TRUE(stab.RevealProgram().Compile());
    }
    void TearDown() override {
        stab.Release();
        input.reset();
        quad.Release();
    }

    // One frame of the group over `picture`; returns the steadied copy.
    std::vector<uint8_t> Step(const std::vector<uint8_t>& picture,
                              const kf::Stabilisation::Settings& settings, float dt) {
        // The same texture is refilled each frame, so its name stays fixed and can be told apart
        // from the copy that Run puts into frame.input.
        kfhost::updateTextureRGBA8(input, picture.data());
        // A fresh state every frame means that the only memory between steps is the pairs inside
        // stab.
        kf::FrameState frame;
        frame.input = input.name;
        frame.inputAllocated = {kSize, kSize};
        frame.render = {kSize, kSize};
        // The blend minimum depends on the frame time, so the same Edge_Smooth gives a smaller
        // step per frame at 240 fps than at 60.
        frame.amin = kf::MaskBlendMinimum(settings.edgeSmooth, dt);
        stab.Run(frame, settings, quad);
        EXPECT_NE(frame.input, input.name) << "the steadied copy is the frame's input";
        return ReadTexture(frame.input);
    }

    std::vector<uint8_t> RevealTrail() const {
        const kf::gl::RenderTarget* reveal = stab.RevealField();
        // Without a reveal field this is an empty vector, for which Peak returns 0.
        return reveal ? kfhost::readPixelsRGBA8(reveal->framebuffer, kSize, kSize) : std::vector<uint8_t>{};
    }

    static std::vector<uint8_t> ReadTexture(GLuint texture) {
        std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
        GLint previous = 0;
        // The steadied copy is known here only by its texture name, so it is read through a
        // binding, and the previous binding is put back for the passes that follow.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return pixels;
    }

    // The largest value of one channel over the picture.
    static uint8_t Peak(const std::vector<uint8_t>& pixels, int channel) {
        uint8_t peak = 0;
        for (size_t i = static_cast<size_t>(channel); i < pixels.size(); i += 4)
            peak = std::max(peak, pixels[i]);
        return peak;
    }

    // A keyed square of premultiplied red at `alpha` over a transparent background.
    static std::vector<uint8_t> KeyedSquare(uint8_t alpha) {
        std::vector<uint8_t> pixels = SolidPicture(kSize, kSize, 0, 0, 0, 0);
        // With kSize 64 the square covers texels 16 to 47 both ways. Colour equals alpha because
        // the red is premultiplied.
        for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
            for (int x = kSize / 4; x < 3 * kSize / 4; ++x) {
                pixels[(y * kSize + x) * 4] = alpha;
                pixels[(y * kSize + x) * 4 + 3] = alpha;
            }
        return pixels;
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::Stabilisation stab;
    kfhost::Texture input;
};

TEST_F(StabGroupTest, AFadedOutSubjectLeavesNoSilhouette) {
    struct Case {
        float edgeSmooth;
        int fps;
    };
    // Before, these stuck at 1/255, 4/255 and 19/255 for good.
    for (const Case c : {Case{0.8f, 60}, Case{1.0f, 60}, Case{1.0f, 240}}) {
        SCOPED_TRACE(testing::Message() << "Edge_Smooth " << c.edgeSmooth << " at " << c.fps << " fps");
        const kf::Stabilisation::Settings person{true, c.edgeSmooth, false, 0.0f, 0.0f};
        const float dt = 1.0f / static_cast<float>(c.fps);
        for (int frame = 0; frame < 4; ++frame)
            Step(KeyedSquare(255), person, dt);
        // At 60 fps this runs from 30 down to 0, giving alphas 255, 246, 238 and so on to 0; at
        // 240 fps the same half second takes 120 smaller steps.
        for (int frame = c.fps / 2; frame >= 0; --frame) // half a second of fading out
            Step(KeyedSquare(static_cast<uint8_t>(255 * frame / (c.fps / 2))), person, dt);
        int frames = 0;
        std::vector<uint8_t> steadied = Step(KeyedSquare(0), person, dt);
        // Stops at the first clear frame or after one second's worth of frames, whichever comes
        // first.
        for (; Peak(steadied, 3) > 0 && frames < c.fps; ++frames)
            steadied = Step(KeyedSquare(0), person, dt);
        EXPECT_EQ(Peak(steadied, 3), 0) << "alpha a second after the input reached 0";
        EXPECT_EQ(Peak(steadied, 0), 0) << "colour a second after the input reached 0";
        // The next case must not start from this one's history.
        stab.Release();
        MakePrograms();
    }
}

TEST_F(StabGroupTest, AStillPictureClearsTheRevealTrailAtTheSlowestDecay) {
    const std::vector<uint8_t> dark = SolidPicture(kSize, kSize, 20, 20, 20, 255);
    for (int fps : {60, 120}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        const float dt = 1.0f / static_cast<float>(fps);
        // "Motion_Decay" at the top of its range; before, the trail stuck near half strength.
        const kf::Stabilisation::Settings reveal{false, 0.0f, true, kf::RevealThreshold(0.6f),
                                                 kf::TrailDecay(1.0f, dt)};
        // These frames take the group past its start, so that the flash is compared with a real
        // dark frame.
        for (int frame = 0; frame < 3; ++frame)
            Step(dark, reveal, dt);
        Step(KeyedSquare(255), reveal, dt); // the square flashes up and goes
        Step(dark, reveal, dt);
        // This also proves that the trail exists; otherwise the zero at the end could come from an
        // empty read.
        ASSERT_EQ(Peak(RevealTrail(), 0), 255) << "the flash is in the trail";
        int frames = 0;
        // The limit of 300 frames is 5 seconds at 60 fps and 2.5 seconds at 120. Each turn is a
        // still frame, so the trail gets nothing new.
        for (; Peak(RevealTrail(), 0) > 0 && frames < 300; ++frames)
            Step(dark, reveal, dt);
        EXPECT_EQ(Peak(RevealTrail(), 0), 0) << "trail after " << frames << " still frames";
        stab.Release();
        MakePrograms();
    }
}

TEST_F(StabGroupTest, NewPairsStartCleanOnRecycledMemory) {
    // Has to exist before the first Step, so that textures the group allocates while drawing are
    // filled with junk. The input was made in SetUp and gets its data in each Step.
    const ScopedDirtyTextureMemory recycled;
    // Almost faded out: this alpha takes its colour from the previous copy, which must be black.
    const kf::Stabilisation::Settings both{true, 0.8f, true, kf::RevealThreshold(0.6f),
                                           kf::TrailDecay(0.92f, 1 / 60.0f)};
    // The input has no colour, so any red would be the junk level 230 coming through the previous
    // copy. The second frame reads back what the first one wrote.
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<uint8_t> steadied = Step(SolidPicture(kSize, kSize, 0, 0, 0, 5), both, 1 / 60.0f);
        EXPECT_EQ(Peak(steadied, 0), 0) << "frame " << frame;
        EXPECT_EQ(Peak(steadied, 3), 5) << "frame " << frame;
        EXPECT_EQ(Peak(RevealTrail(), 0), 0) << "frame " << frame;
    }
}

class PhysicsPassTest : public FieldPassTest {
protected:
    void SetUp() override {
        FieldPassTest::SetUp();
        // The inertia program is left out because a single case needs it; that case compiles and
        // releases it itself.
        ASSERT_TRUE(physics.FlowInputsProgram().Compile());
        ASSERT_TRUE(physics.PhysicsProgram().Compile());
        frame.dt = 1.0f / 60.0f;
    }
    void TearDown() override {
        physics.FlowInputsProgram().Release();
        physics.PhysicsProgram().Release();
        FieldPassTest::TearDown();
    }

    // Largest |value| over the channels [first, first + 1] of the physics field; NaN if any.
    float Largest(int first) const {
        float largest = 0.0f;
        const std::vector<float> field = Read(fields.physics.Latest());
        for (size_t i = 0; i < field.size(); i += 4)
            for (int c = first; c < first + 2; ++c) {
                // Checked by hand because std::max(largest, NaN) keeps the old value and would
                // hide it. Infinities end up here too, and the NaN returned fails every comparison
                // the cases make.
                if (!std::isfinite(field[i + c]))
                    return NAN;
                largest = std::max(largest, std::fabs(field[i + c]));
            }
        return largest;
    }

    kf::PhysicsPasses physics;
};

TEST_F(PhysicsPassTest, UniformFieldGivesNoFlowAndNoNaN) {
    // A count of 0 ends the warm-up. While it ran, the output would be zero whatever the mask
    // holds, and the case would prove nothing.
    fields.physicsWarmUp.count = 0;
    for (float level : {0.2f, 0.8f, 0.8f}) { // a change in time with no structure in space
        kf::gl::FillTarget(fields.mask.Latest(), level, level, level, level);
        physics.Run(fields, frame, 1.0f, quad);
        EXPECT_EQ(Largest(0), 0.0f) << "velocity at level " << level;
        EXPECT_EQ(Largest(2), 0.0f) << "displacement at level " << level;
    }
}

// A soft edge of the subject, its mask falling over eight texels in the direction (dx, dy) and
// moving that way at 0.15 uv per second: the body velocity at the edge points the same way.
TEST_F(PhysicsPassTest, VelocityFollowsAMovingMaskEdge) {
    const int width = 64, height = 64; // room for the edge both ways; the pass works at any size
    // Replaces the targets made in SetUp, which are only 16 texels high.
    ASSERT_EQ(fields.Setup(width, height, true, false), kf::FieldTargets::Outcome::Recreated);
    frame.fieldTexel[0] = 1.0f / width;
    frame.fieldTexel[1] = 1.0f / height;
    const float speed = 0.15f;
    struct Direction {
        int dx, dy;
    };
    for (const Direction d : {Direction{1, 0}, Direction{-1, 0}, Direction{0, 1}, Direction{0, -1}}) {
        SCOPED_TRACE(testing::Message() << "moving (" << d.dx << ", " << d.dy << ")");
        // Starts the warm-up again, so that the direction before does not count as motion in this
        // one.
        fields.physicsWarmUp.Reset();
        const bool across = d.dx != 0; // the edge runs up the picture and moves across it
        const int size = across ? width : height;
        float edge = 0.5f; // uv along the motion's axis
        float along = 0.0f, sideways = 0.0f;
        // Each step moves the edge by 0.15 / 60 = 0.0025 uv, or 0.16 texels. Exactly one of dx and
        // dy is non-zero, so their sum is the sign of the motion.
        for (int step = 0; step < 10; ++step, edge += (d.dx + d.dy) * speed * frame.dt) {
            std::vector<float> mask;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The signed distance from the edge to the texel's centre, positive ahead of
                    // the motion. The mask is 1 from four texels behind, 0.5 on the edge and 0
                    // from four texels ahead.
                    const float texels = ((across ? x : y) + 0.5f - edge * size) * (d.dx + d.dy);
                    const float m = Smoothstep(4.0f, -4.0f, texels); // the subject is behind the edge
                    mask.insert(mask.end(), {m, m, m, m});
                }
            glBindTexture(GL_TEXTURE_2D, fields.mask.Latest().texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, mask.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            physics.Run(fields, frame, 1.0f, quad);
            // The texel under the edge, halfway along it, where the mask is steepest.
            const int x = across ? int(edge * width) : width / 2,
                      y = across ? height / 2 : int(edge * height);
            const std::vector<float> physicsField = Read(fields.physics.Latest());
            const float* v = &physicsField[(static_cast<size_t>(y) * width + x) * 4];
            // Multiplying by the sign makes motion the right way positive for all four directions.
            // Each step overwrites both values, so only the tenth is judged.
            along = (across ? v[0] : v[1]) * (d.dx + d.dy);
            sideways = across ? v[1] : v[0];
        }
        // The velocity is an estimate, so the bounds are loose: more than 0.075 along the motion
        // and less than 0.015 across it.
        EXPECT_GT(along, 0.5f * speed);
        EXPECT_LT(std::fabs(sideways), 0.1f * speed);
    }
}

// Big outputs read the spring displacement low-passed once per frame at field resolution: the same
// nine taps the main pass takes per pixel otherwise, round on a 1920 x 64 screen. On a displacement
// that is linear in uv, filtering is exact, so every texel must equal the taps' mean.
TEST_F(PhysicsPassTest, InertiaFieldIsTheNineTapLowPassOfTheDisplacement) {
    fields.Release(); // again, with the inertia field
    ASSERT_EQ(fields.Setup(kf::kFieldWidth, kFieldHeight, true, true), kf::FieldTargets::Outcome::Recreated);
    ASSERT_TRUE(physics.InertiaProgram().Compile());
    const int width = kf::kFieldWidth, height = kFieldHeight;
    const auto displacement = [&](float u, float v) {
        // Reads beyond the field repeat its edge texels.
        u = std::clamp(u, 0.5f / width, 1 - 0.5f / width);
        v = std::clamp(v, 0.5f / height, 1 - 0.5f / height);
        return std::array<float, 2>{0.3f * (u - 0.5f), 0.1f - 0.2f * v};
    };
    std::vector<float> spring;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto d = displacement((x + 0.5f) / width, (y + 0.5f) / height);
            // The first two channels hold a constant velocity unlike the displacement, so a pass
            // that filtered the wrong pair would fail.
            spring.insert(spring.end(), {0.3f, -0.2f, d[0], d[1]});
        }
    glBindTexture(GL_TEXTURE_2D, fields.physics.Latest().texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, spring.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The taps have to be round in screen pixels: a radius of 0.04 is 0.04 * 64 = 2.56 pixels
    // upwards and, scaled by 64/1920, also 2.56 pixels sideways.
    frame.hostViewport[2] = 1920;
    frame.hostViewport[3] = 64;
    physics.RunInertiaField(fields, frame, quad);

    const std::vector<float> lowPassed = Read(fields.inertia);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            std::array<float, 2> sum = displacement(u, v);
            // The centre tap counts twice and the eight others once, so the weights add up to 10,
            // the divisor below.
            sum = {2 * sum[0], 2 * sum[1]};
            for (int k = 1; k < 9; ++k) {
                // The taps spiral outwards, with the radius growing as the square root of k: 0.02
                // for k = 2 and the full 0.04 for k = 8.
                const float angle = 2.39996f * k, radius = 0.04f * std::sqrt(k / 8.0f);
                const auto d =
                    displacement(u + std::cos(angle) * radius * 64 / 1920, v + std::sin(angle) * radius);
                sum = {sum[0] + d[0], sum[1] + d[1]};
            }
            const float* got = &lowPassed[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 2; ++c) // half floats: a few parts in a thousand
                ASSERT_NEAR(got[c], sum[c] / 10, 2e-3f * std::fabs(sum[c] / 10) + 2e-5f)
                    << "texel " << x << ", " << y << ", channel " << c;
        }
    physics.InertiaProgram().Release();
}

TEST_F(PhysicsPassTest, StaticSceneRingsDownWithinTheDisplacementBound) {
    fields.physicsWarmUp.count = 0;
    kf::gl::FillTarget(fields.mask.Latest(), 0.5f, 0.5f, 0.5f, 0.5f);
    // The mask is uniform and never changes, so it drives nothing and all movement comes from this
    // kick.
    kf::gl::FillTarget(fields.spring.Latest(), 20.0f, -20.0f, 0.5f, 0.5f); // a hard kick of the spring
    float previousSign = 0.0f;
    int reversals = 0;
    // 240 steps of 1/60 second are 4 seconds. The bound is checked at every step, as the largest
    // swing comes early.
    for (int step = 0; step < 240; ++step) {
        physics.Run(fields, frame, 1.0f, quad);
        const float largest = Largest(2);
        ASSERT_LE(largest, 0.0801f) << "step " << step;
        const float dx = Read(fields.physics.Latest())[2];
        if (dx * previousSign < 0.0f)
            ++reversals;
        // Zeros are skipped so that the last real sign is kept: +0.01, 0, -0.01 counts as one
        // reversal. The starting value of 0 keeps the first sample from counting.
        if (dx != 0.0f)
            previousSign = dx;
    }
    EXPECT_GE(reversals, 1) << "a damping ratio of 0.35 overshoots";
    EXPECT_LT(Largest(2), 1e-3f) << "the spring rings down to rest";
}

TEST_F(PhysicsPassTest, FirstTwoFramesAfterCreationAreExactlyZero) {
    // The spring and the mask are both far from rest and the warm-up is left as creation set it,
    // so exact zeros show that neither is used in these two frames.
    kf::gl::FillTarget(fields.spring.Latest(), 20.0f, -20.0f, 0.9f, 0.9f);
    kf::gl::FillTarget(fields.mask.Latest(), 0.1f, 0.1f, 0.1f, 0.1f);
    for (int frameIndex = 0; frameIndex < 2; ++frameIndex) {
        physics.Run(fields, frame, 1.0f, quad);
        EXPECT_EQ(Largest(0), 0.0f);
        EXPECT_EQ(Largest(2), 0.0f);
    }
}

} // namespace

// Host textures larger than their picture: the mask and motion passes read the picture only, at
// its edges too, however small the picture or however its shape differs from the viewport's.
#include "gl/ScreenQuad.h"
#include "pipeline/MaskPasses.h"
#include "pipeline/MotionPass.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include "../pipeline/SolidPicture.h"

#include <cmath>
#include <vector>

namespace {

// An opaque grey of luma 0.2 inside the picture, opaque green (luma 0.587) in the padding.
constexpr uint8_t kGrey = 51;
constexpr float kGreyLuma = kGrey / 255.0f;
constexpr uint32_t kGreenPadding = 0xFF00FF00u;

enum class Pass { Mask, Motion };

struct PaddedCase {
    const char* what;
    Pass pass;
    uint32_t width, height;                 // the picture
    uint32_t hardwareWidth, hardwareHeight; // the host's texture
    int fieldHeight;                        // from the viewport's shape
};

class PaddedInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(mask.MaskProgram().Compile() && mask.BlurProgram().Compile() &&
                    mask.SmoothProgram().Compile() && motion.Program().Compile());
    }

    void TearDown() override {
        fields.Release();
        for (kf::PassProgram* p :
             {&mask.MaskProgram(), &mask.BlurProgram(), &mask.SmoothProgram(), &motion.Program()})
            p->Release();
        quad.Release();
    }

    // The picture's luma as the pass records it at every texel of its field: the mask field's
    // coverage-weighted luma, or the motion field's luma of this frame.
    std::vector<float> LumaField(const PaddedCase& c) {
        const std::vector<uint8_t> grey = SolidPicture(c.width, c.height, kGrey, kGrey, kGrey, 255);
        kfhost::Texture input = kfhost::createTextureRGBA8(c.width, c.height, grey.data(), c.hardwareWidth,
                                                           c.hardwareHeight, kGreenPadding);
        EXPECT_NE(fields.Setup(kf::kFieldWidth, c.fieldHeight, true, false),
                  kf::FieldTargets::Outcome::Failed);
        kf::FrameState frame;
        frame.input = input.name;
        frame.maxUV[0] = float(c.width) / float(c.hardwareWidth);
        frame.maxUV[1] = float(c.height) / float(c.hardwareHeight);
        frame.fieldTexel[0] = 1.0f / kf::kFieldWidth;
        frame.fieldTexel[1] = 1.0f / float(c.fieldHeight);
        frame.maskMode = 0.0f;
        const kf::gl::RenderTarget* written = nullptr;
        if (c.pass == Pass::Mask) {
            mask.Run(fields, frame, quad);
            written = &fields.mask.Latest();
        } else {
            motion.Run(fields, frame, 0.6f, 0.9f, quad);
            written = &fields.motion.Latest();
        }
        const std::vector<float> texels =
            kfhost::readPixelsRGBA32F(written->framebuffer, written->width, written->height);
        const int channel = c.pass == Pass::Mask ? 3 : 2;
        std::vector<float> luma;
        for (size_t i = channel; i < texels.size(); i += 4)
            luma.push_back(texels[i]);
        return luma;
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::MaskPasses mask;
    kf::MotionPass motion;
    kf::FieldTargets fields;
};

TEST_F(PaddedInputTest, FieldsSeeThePictureOnlyUpToItsEdges) {
    const PaddedCase cases[] = {
        {"mask, a small picture", Pass::Mask, 200, 120, 256, 128, 288},
        {"mask, a picture just under 960 wide", Pass::Mask, 940, 528, 1024, 1024, 270},
        {"mask, a picture wider than the viewport", Pass::Mask, 1280, 300, 2048, 512, 270},
        {"motion, a small picture", Pass::Motion, 200, 120, 256, 128, 288},
        {"motion, a picture just under 960 wide", Pass::Motion, 940, 528, 1024, 1024, 270},
        {"motion, a picture wider than the viewport", Pass::Motion, 1280, 300, 2048, 512, 270},
    };
    for (const PaddedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> luma = LumaField(c);
        ASSERT_EQ(luma.size(), size_t(kf::kFieldWidth) * c.fieldHeight);
        float worst = 0.0f;
        for (float value : luma)
            worst = std::fmax(worst, std::fabs(value - kGreyLuma));
        EXPECT_LT(worst, 5e-4f) << "the padding's green reached the field";
    }
}

} // namespace

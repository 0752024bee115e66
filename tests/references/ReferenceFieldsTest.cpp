// The "fields" group on two moving clips, compared texel by texel with the fields recorded before
// the passes were made faster. The physics feeds back from frame to frame, so late frames count most.
#include "FieldCheck.h"
#include "FieldDump.h"
#include "MovingClips.h"
#include "Records.h"

#include "gl/ScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/MaskPasses.h"
#include "pipeline/MotionPass.h"
#include "pipeline/PassRules.h"
#include "pipeline/PhysicsPasses.h"

#include <GLTest.h>

#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Must ascend and stay below kClipFrames, because the test walks the list with a single cursor. 59
// is the last of the 60 frames.
constexpr int kComparedFrames[] = {20, 59};

// The field group as the frame driver runs it, with Filaro's default settings.
class FieldsRun {
public:
    // Needs a current GL context. It stops at the first program that does not compile; a first
    // Setup has to report Recreated, since no targets exist before it.
    bool Init(int fieldHeight, float maskMode) {
        if (!quad_.Create() || !mask_.MaskProgram().Compile() || !mask_.BlurProgram().Compile() ||
            !mask_.SmoothProgram().Compile() || !motion_.Program().Compile() ||
            !physics_.FlowInputsProgram().Compile() || !physics_.PhysicsProgram().Compile() ||
            !physics_.InertiaProgram().Compile())
            return false;
        if (fields_.Setup(kf::kFieldWidth, fieldHeight, true, true) != kf::FieldTargets::Outcome::Recreated)
            return false;
        frame_.field = {kf::kFieldWidth, fieldHeight};
        // One texel in texture coordinates, for instance 1/64 = 0.015625 down a field 64 high.
        frame_.fieldTexel[0] = 1.0f / static_cast<float>(kf::kFieldWidth);
        frame_.fieldTexel[1] = 1.0f / static_cast<float>(fieldHeight);
        // A host viewport of the field's aspect; only the inertia field's disc reads it.
        frame_.hostViewport[2] = 1920;
        frame_.hostViewport[3] = 1920 * fieldHeight / kf::kFieldWidth;
        // Multiplied before dividing, so the integer division loses only the fraction of a pixel.
        frame_.maskMode = maskMode;
        return true;
    }

    // Also runs after a failed Init, so it releases whatever that got as far as making. The run is
    // a local of the test body and goes before the fixture does, while the GL context is still
    // there.
    ~FieldsRun() {
        fields_.Release();
        for (kf::PassProgram* program :
             {&mask_.MaskProgram(), &mask_.BlurProgram(), &mask_.SmoothProgram(), &motion_.Program(),
              &physics_.FlowInputsProgram(), &physics_.PhysicsProgram(), &physics_.InertiaProgram()})
            program->Release();
        quad_.Release();
    }

    // One frame at host time index × kHostStep: the passes before the frame clock use the previous
    // frame's step, the physics this frame's.
    void Frame(const kfhost::Texture& input, int index) {
        frame_.input = input.name;
        frame_.inputAllocated = {static_cast<int>(input.width), static_cast<int>(input.height)};
        // frame_.dt still holds the previous frame's step here and in the trail decay below.
        // Moving the FrameStep call above these passes would change every recorded field.
        frame_.amin = kf::MaskBlendMinimum(0.8f, frame_.dt);
        mask_.Run(fields_, frame_, quad_);
        motion_.Run(fields_, frame_, 0.6f, kf::TrailDecay(0.95f, frame_.dt), quad_);
        // Frame 0 has no earlier time and passes -1.0; frame 20 passes 20/30 and 19/30 of a
        // second.
        frame_.dt =
            kf::FrameStep(index * kftest::kHostStep, index == 0 ? -1.0 : (index - 1) * kftest::kHostStep);
        physics_.Run(fields_, frame_, 1.0f, quad_);
        physics_.RunInertiaField(fields_, frame_, quad_);
    }

    struct Published {
        const char* name;
        const kf::gl::RenderTarget* target;
    };
    // Latest() is asked at the time of the call, so the list belongs to the frame just run and has
    // to be fetched again after the next one. The pointers lead into fields_ and must not outlive
    // this object.
    std::vector<Published> Fields() const {
        return {{"mask", &fields_.mask.Latest()},
                {"motion", &fields_.motion.Latest()},
                {"physics", &fields_.physics.Latest()},
                {"spring", &fields_.spring.Latest()},
                {"inertia", &fields_.inertia}};
    }

private:
    kf::gl::ScreenQuad quad_;
    kf::MaskPasses mask_;
    kf::MotionPass motion_;
    kf::PhysicsPasses physics_;
    kf::FieldTargets fields_;
    kf::FrameState frame_;
};

struct ClipCase {
    const char* name;
    float maskMode; // 0: the clip's alpha matte; 2: the whole picture
    int fieldHeight;
};

class ReferenceFieldsTest : public kftest::GLTest, public ::testing::WithParamInterface<ClipCase> {
protected:
    // Every name but "figure" means the footage. A null result has already been noted as a failure
    // with its reason, and the test's ASSERT_TRUE then ends it.
    std::unique_ptr<kftest::MovingClip> Clip(const std::string& name) {
        if (name == "figure")
            return kftest::DemoFigure(320, 180);
        std::string error;
        auto clip = kftest::Footage(KF_FOOTAGE_PATH, error);
        if (!clip)
            ADD_FAILURE() << KF_FOOTAGE_PATH << ": " << error;
        return clip;
    }

    void Check(const std::string& name, const kftest::FieldDump& now) {
        if (kftest::Recording()) {
            EXPECT_TRUE(kftest::WriteFieldPng(records.FreshPath(name), now)) << records.FreshPath(name);
            return;
        }
        const std::string path = records.KeptPath(name);
        kftest::FieldDump reference;
        std::string error;
        ASSERT_TRUE(kftest::ReadFieldPng(path, reference, error)) << error;
        ASSERT_EQ(reference.width, now.width) << path;
        ASSERT_EQ(reference.height, now.height) << path;
        const kftest::FieldDifference difference = kftest::CompareFields(reference, now);
        if (difference.valuesBeyond > 0)
            kftest::WriteFieldPng(records.FreshPath(name), now);
        EXPECT_EQ(difference.valuesBeyond, 0) << path << ": first at " << difference.firstBeyond
                                              << "; this run's field is " << records.FreshPath(name);
        std::printf("%s: %d texels differ, by at most %.2f steps of the storage\n", path.c_str(),
                    difference.texelsDiffering, difference.largestSteps);
    }

    const kftest::RecordFolder records = kftest::SuiteRecords().Within(kftest::kFieldRecords);
};

TEST_P(ReferenceFieldsTest, FieldsMatchTheRecord) {
    const ClipCase& c = GetParam();
    auto clip = Clip(c.name);
    ASSERT_TRUE(clip);
    FieldsRun run;
    ASSERT_TRUE(run.Init(c.fieldHeight, c.maskMode));
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(clip->Frame(0, pixels));
    kfhost::Texture input = kfhost::createTextureRGBA8(clip->Width(), clip->Height(), pixels.data());
    std::vector<uint8_t> before = pixels, framesSinceChange;
    std::vector<uint8_t> subject(size_t(clip->Width()) * clip->Height(), 255);
    size_t compared = 0;
    for (int index = 0; index < kftest::kClipFrames; ++index) {
        before.swap(pixels);
        ASSERT_TRUE(clip->Frame(index, pixels)) << "frame " << index;
        kftest::TrackChanges(before, pixels, framesSinceChange);
        kfhost::updateTextureRGBA8(input, pixels.data());
        run.Frame(input, index);
        if (compared == std::size(kComparedFrames) || index != kComparedFrames[compared])
            continue;
        ++compared;
        if (c.maskMode == 0.0f) // the subject is the clip's matte
            for (size_t pixel = 0; pixel < subject.size(); ++pixel)
                subject[pixel] = pixels[pixel * 4 + 3];
        const kftest::ClipHistory history{pixels, before, framesSinceChange, subject, clip->Width(),
                                          clip->Height()};
        for (const auto& field : run.Fields()) {
            const std::string name =
                std::string(c.name) + "-" + field.name + "-" + std::to_string(index) + ".png";
            const kf::gl::RenderTarget& target = *field.target;
            const kftest::FieldDump now =
                kftest::ReadField(target.framebuffer, static_cast<uint32_t>(target.width),
                                  static_cast<uint32_t>(target.height));
            Check(name, now);
            kftest::ExpectFinite(now, name);
            if (field.name == std::string("mask"))
                kftest::ExpectMaskCoversTheSubject(now, history, name);
            if (field.name == std::string("motion"))
                kftest::ExpectMotionWhereThePictureChanged(now, history, name);
        }
    }
    EXPECT_EQ(compared, std::size(kComparedFrames)) << "frames named but never run";
    if (kftest::Recording())
        GTEST_SKIP() << "recorded, not compared";
}

// The case name becomes the test's suffix and also begins the record's file name, as in
// "figure-mask-20.png", so renaming a case detaches it from its kept files.
INSTANTIATE_TEST_SUITE_P(Clips, ReferenceFieldsTest,
                         ::testing::Values(ClipCase{"figure", 0.0f, 64}, ClipCase{"footage", 2.0f, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

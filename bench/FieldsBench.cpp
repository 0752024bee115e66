// Cost of the "fields" group per frame for a given input and output size, with glFinish so the
// GPU work (llvmpipe here) is inside the measured time.
#include "gl/ScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/MaskPasses.h"
#include "pipeline/MotionPass.h"
#include "pipeline/PhysicsPasses.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Google Benchmark may call this several times per size while it settles the iteration count, so
// each call builds its own context, programs and targets and frees them again; only the range-for
// body is timed.
void FieldsGroup(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::MaskPasses mask;
    kf::MotionPass motion;
    kf::PhysicsPasses physics;
    kf::FieldTargets fields;
    const int fieldHeight = kf::FieldHeight(width, height);
    // The chain stops at the first failure, so context.ok() has to come first: the calls after it
    // need a current context.
    if (!context.ok() || !quad.Create() || !mask.MaskProgram().Compile() || !mask.BlurProgram().Compile() ||
        !mask.SmoothProgram().Compile() || !motion.Program().Compile() ||
        !physics.FlowInputsProgram().Compile() || !physics.PhysicsProgram().Compile() ||
        !physics.InertiaProgram().Compile() ||
        fields.Setup(kf::kFieldWidth, fieldHeight, true, true) == kf::FieldTargets::Outcome::Failed) {
        state.SkipWithError("no GL context or pass programs");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Bytes run from 0 to 250 and repeat every 251, for example i = 7 gives 259 % 251 = 8. As 251
    // is not a multiple of 4, the pattern shifts across the channels from one repeat to the next.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37) % 251);
    kfhost::Texture input = kfhost::createTextureRGBA8(width, height, pixels.data());
    kf::FrameState frame;
    frame.input = input.name;
    // The size of one field texel in 0..1 coordinates, taken from the field size and not from the
    // input's.
    frame.fieldTexel[0] = 1.0f / kf::kFieldWidth;
    frame.fieldTexel[1] = 1.0f / static_cast<float>(fieldHeight);
    frame.hostViewport[2] = width;
    frame.hostViewport[3] = height;
    // The picture is uploaded once before the loop, so upload cost stays out of the figure.
    for (auto _ : state) {
        mask.Run(fields, frame, quad);
        motion.Run(fields, frame, 0.6f, 0.95f, quad);
        physics.Run(fields, frame, 1.0f, quad);
        physics.RunInertiaField(fields, frame, quad);
        glFinish();
    }
    // Released by hand while the context still exists; being declared first, it is destroyed last.
    fields.Release();
    for (kf::PassProgram* p : {&mask.MaskProgram(), &mask.BlurProgram(), &mask.SmoothProgram(),
                               &motion.Program(), &physics.PhysicsProgram(), &physics.InertiaProgram()})
        p->Release();
    quad.Release();
}

// Wall time is used because llvmpipe's worker threads would not show in the main thread's CPU
// time.
BENCHMARK(FieldsGroup)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

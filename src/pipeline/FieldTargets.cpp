/*
 * Builds, rebuilds and releases the field targets as one set. Setup returns at once while the size
 * holds and remakes everything when it changes. The joint framebuffers share the spring and
 * physics textures, so both Setup and Release drop them before those textures.
 */
#include "pipeline/FieldTargets.h"

namespace kf {
namespace {

constexpr GLenum kFieldFormat = GL_RGBA16F;

bool Recreate(gl::RenderTarget& target, int width, int height) {
    gl::ReleaseTarget(target);
    return gl::CreateTarget(target, width, height, kFieldFormat);
}

// Texture storage made without data has undefined contents, so the clear gives the first reader a
// known zero.
bool RecreateCleared(gl::RenderTarget& target, int width, int height) {
    if (!Recreate(target, width, height))
        return false;
    gl::ClearTarget(target);
    return true;
}

} // namespace

FieldTargets::Outcome FieldTargets::Setup(int w, int h, bool motionEnabled, bool genericInertia) {
    if (w == width && h == height && maskScratchA.Exists() && maskScratchB.Exists())
        return Outcome::Unchanged;
    // A set that failed part-way is retried in full next frame: the size is recorded only at the end.
    width = height = 0;
    for (gl::RenderTarget& joint : springAndPhysics)
        gl::ReleaseTarget(joint); // before the textures it draws into
    if (!Recreate(maskScratchA, w, h) || !Recreate(maskScratchB, w, h))
        return Outcome::Failed;
    if (!Recreate(mask.targets[0], w, h) || !Recreate(mask.targets[1], w, h))
        return Outcome::Failed;
    // The new pair holds no earlier mask, so its warm-up starts over.
    maskWarmUp.Reset();
    if (motionEnabled) {
        if (!RecreateCleared(motion.targets[0], w, h) || !RecreateCleared(motion.targets[1], w, h))
            return Outcome::Failed;
        motionWarmUp.Reset();
    }
    for (int element = 0; element < 2; ++element) {
        if (!RecreateCleared(physics.targets[element], w, h) ||
            !RecreateCleared(spring.targets[element], w, h))
            return Outcome::Failed;
        // Inertia is a single target, not a pair, so only the first round makes it.
        if (element == 0 && genericInertia && !Recreate(inertia, w, h))
            return Outcome::Failed;
        // Joins two textures made just above, so it must come after them in each round.
        if (!gl::CreateJointTarget(springAndPhysics[element], spring.targets[element],
                                   physics.targets[element]))
            return Outcome::Failed;
    }
    gl::ReleaseTarget(flowInputs);
    // The margin counts on both sides: a field 256 wide gives 256 + 2 * 4 = 264 texels.
    if (!gl::CreateTarget(flowInputs, w + 2 * kFlowMargin, h + 2 * kFlowMargin, GL_RGBA32F))
        return Outcome::Failed;
    physicsWarmUp.Reset();
    width = w;
    height = h;
    return Outcome::Recreated;
}

void FieldTargets::Release() {
    for (gl::RenderTarget& joint : springAndPhysics)
        gl::ReleaseTarget(joint);
    gl::ReleaseTarget(flowInputs);
    gl::ReleaseTarget(maskScratchA);
    gl::ReleaseTarget(maskScratchB);
    mask.Release();
    motion.Release();
    physics.Release();
    spring.Release();
    gl::ReleaseTarget(inertia);
    width = height = 0;
}

} // namespace kf

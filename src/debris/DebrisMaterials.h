// The ten debris materials: fixed numbers that give the pieces their physics and their look.
#pragma once

#include "gl/Program.h"

#include <cstdint>

namespace kf {

// One material. Every field feeds the uniform of the same name; only mCollide is scaled by the
// "Collide" parameter before it is sent.
struct DebrisPreset {
    float mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive, mLife;
    float mSizeMin, mSizeMax, mSpawn, mDrip, mQuant, mTurb;
    int32_t mShape;
    float mSizeBy, mRest, mFric, mCollide;
};

constexpr int kDebrisMaterialCount = 10;

// The layer runs only with a material chosen ("None" is option 0) and some debris asked for.
bool DebrisWanted(float materialOption, float amount);

// Options above "Auto" pick rows 0..9 in order; "Auto" (and anything below) the effect's own row.
int DebrisRow(float materialOption, int autoMaterial);
const DebrisPreset& DebrisMaterial(int row);

// Sends every field except mCollide; a program that does not read a field ignores it.
void SendPresetUniforms(const gl::Program& program, const DebrisPreset& preset);

} // namespace kf

/*
 * Holds the constant table of debris materials and turns an option value into one of its rows.
 * DebrisWanted tells whether debris is asked for, DebrisRow maps the option to a row number, and
 * DebrisMaterial returns that row, which SendPresetUniforms passes to a shader. Both lookups
 * clamp, so an index outside the table gives its first or last row. The returned reference points
 * into the table and stays valid for the whole run.
 */
#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace kf {
namespace {

// Rows in the order of the "Material" options after "Auto". Each row takes two lines:
//   mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive, mLife,
//   mSizeMin, mSizeMax, mSpawn, mDrip, mQuant, mTurb, mShape, mSizeBy, mRest, mFric, mCollide
// clang-format off
constexpr DebrisPreset kMaterials[kDebrisMaterialCount] = {
    {0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f,     // Fragment
     0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f},
    {4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f,     // Solid
     0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f},
    {4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f,     // Leaf Paper
     0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f},
    {4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f,     // Water
     0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},
    {4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f,     // Viscous
     0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},
    {-0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f,     // Gas Fire
     0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f},
    {0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f,     // Light
     0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f},
    {2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f,     // Sparks
     0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},
    {4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f,     // Sand Dust
     0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f},
    {3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f,     // Digital
     0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f},
};
// clang-format on

} // namespace

// Option 0 turns debris off whatever the amount, and an amount of 0.001 or less counts as none.
// The option arrives as a float and is rounded: 0.4 counts as 0, and 0.6 as 1.
bool DebrisWanted(float materialOption, float amount) {
    return std::lround(materialOption) != 0 && amount > 0.001f;
}

int DebrisRow(float materialOption, int autoMaterial) {
    const long option = std::lround(materialOption);
    // Option 1 is "Auto" and takes autoMaterial; the named materials start at option 2, hence the
    // subtraction. Option 2 gives row 0, Fragment; option 5 gives row 3, Water; option 11 gives
    // row 9, Digital. Adding an option ahead of the materials would mean changing both numbers.
    const long row = option > 1 ? option - 2 : autoMaterial;
    // The clamp covers autoMaterial too, so -1 becomes row 0. std::clamp needs its three arguments
    // to have one type, hence the long bounds.
    return static_cast<int>(std::clamp(row, 0L, static_cast<long>(kDebrisMaterialCount - 1)));
}

const DebrisPreset& DebrisMaterial(int row) {
    // Clamped again because the row may come from a caller that did not go through DebrisRow.
    return kMaterials[std::clamp(row, 0, kDebrisMaterialCount - 1)];
}

void SendPresetUniforms(const gl::Program& program, const DebrisPreset& preset) {
    // Each uniform has the same name as its preset field. A new float field reaches the shaders
    // only once it is added here; mCollide is not in this list.
    const std::pair<const char*, float> fields[] = {
        {"mG", preset.mG},
        {"mTau", preset.mTau},
        {"mInherit", preset.mInherit},
        {"mPop", preset.mPop},
        {"mSpin", preset.mSpin},
        {"mFlutA", preset.mFlutA},
        {"mFlutW", preset.mFlutW},
        {"mStretch", preset.mStretch},
        {"mExpand", preset.mExpand},
        {"mTwinkle", preset.mTwinkle},
        {"mAdditive", preset.mAdditive},
        {"mLife", preset.mLife},
        {"mSizeMin", preset.mSizeMin},
        {"mSizeMax", preset.mSizeMax},
        {"mSpawn", preset.mSpawn},
        {"mDrip", preset.mDrip},
        {"mQuant", preset.mQuant},
        {"mTurb", preset.mTurb},
        {"mSizeBy", preset.mSizeBy},
        {"mRest", preset.mRest},
        {"mFric", preset.mFric},
    };
    for (const auto& [name, value] : fields)
        program.Set(name, value);
    // Sent apart from the others because it is an integer: OpenGL rejects a float call on an int
    // uniform and leaves its value unchanged.
    program.SetInt("mShape", preset.mShape);
}

} // namespace kf

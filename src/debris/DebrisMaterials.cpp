#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace kf {
namespace {

// Rows in the order of the "Material" options after "Auto".
constexpr DebrisPreset kMaterials[kDebrisMaterialCount] = {
    // mG    mTau  mInh mPop  mSpin mFlA mFlW mStr  mExp mTw  mAdd mLife mSzMin mSzMax mSpawn mDrip mQ mTurb
    //   mShape mSizeBy mRest mFric mCollide
    {0.03f, 0.3f, 2.0f, 0.13f, 3.5f, 0, 0, 0, 0, 0, 0, 1.8f, 0.012f, 0.034f, 1, 0, 0, 0, 0, 0.3f, 0.25f, 0.4f, 1},
    {4.9f, 2.5f, 1.2f, 0.35f, 6, 0, 0, 0, 0, 0, 0, 2.2f, 0.012f, 0.03f, 1, 0, 0, 0, 1, 1, 0.45f, 0.3f, 1},
    {4.9f, 0.09f, 1.4f, 0.2f, 1.5f, 0.28f, 5, 0, 0, 0, 0, 3, 0.016f, 0.032f, 1, 0, 0, 0, 2, 0.5f, 0.1f, 0.6f, 1},
    {4.9f, 1.5f, 1.3f, 0.45f, 0, 0, 0, 0.12f, 0, 0, 0, 1.4f, 0.004f, 0.012f, 2.2f, 1, 0, 0, 3, -1, 0.05f, 0.25f,
     1},
    {4.9f, 0.9f, 0.9f, 0.15f, 0, 0, 0, 0.25f, 0, 0, 0, 1.6f, 0.008f, 0.022f, 1, 1, 0, 0, 3, -0.5f, 0, 0.9f, 1},
    {-0.9f, 0.45f, 0.8f, 0.1f, 0.8f, 0, 0, 0, 2.2f, 0, 0.5f, 2, 0.02f, 0.045f, 1.2f, 0, 0, 0.25f, 4, 1, 0, 0.05f,
     1},
    {0, 0.35f, 0.7f, 0.08f, 0, 0, 0, 0, 0, 1, 1, 1, 0.006f, 0.016f, 1.6f, 0, 0, 0.05f, 5, 0, 0, 0, 0},
    {2.2f, 0.7f, 1.6f, 0.3f, 0, 0, 0, 0.35f, 0, 0.3f, 1, 0.9f, 0.004f, 0.01f, 2, 0, 0, 0, 6, -0.3f, 0.5f, 0.2f, 1},
    {4.9f, 0.22f, 1.1f, 0.15f, 0, 0, 0, 0.05f, 0, 0, 0, 1.6f, 0.003f, 0.007f, 3, 0, 0, 0.02f, 7, 0, 0.2f, 0.5f,
     1},
    {3, 0.6f, 1, 0.12f, 0, 0, 0, 0, 0, 0, 0, 1.2f, 0.008f, 0.02f, 1.2f, 0, 1, 0, 8, 0.5f, 0.3f, 0.3f, 1},
};

} // namespace

bool DebrisWanted(float materialOption, float amount) {
    return std::lround(materialOption) != 0 && amount > 0.001f;
}

int DebrisRow(float materialOption, int autoMaterial) {
    const long option = std::lround(materialOption);
    const long row = option > 1 ? option - 2 : autoMaterial;
    return static_cast<int>(std::clamp(row, 0L, static_cast<long>(kDebrisMaterialCount - 1)));
}

const DebrisPreset& DebrisMaterial(int row) {
    return kMaterials[std::clamp(row, 0, kDebrisMaterialCount - 1)];
}

void SendPresetUniforms(const gl::Program& program, const DebrisPreset& preset) {
    const std::pair<const char*, float> fields[] = {
        {"mG", preset.mG},           {"mTau", preset.mTau},         {"mInherit", preset.mInherit},
        {"mPop", preset.mPop},       {"mSpin", preset.mSpin},       {"mFlutA", preset.mFlutA},
        {"mFlutW", preset.mFlutW},   {"mStretch", preset.mStretch}, {"mExpand", preset.mExpand},
        {"mTwinkle", preset.mTwinkle}, {"mAdditive", preset.mAdditive}, {"mLife", preset.mLife},
        {"mSizeMin", preset.mSizeMin}, {"mSizeMax", preset.mSizeMax}, {"mSpawn", preset.mSpawn},
        {"mDrip", preset.mDrip},     {"mQuant", preset.mQuant},     {"mTurb", preset.mTurb},
        {"mSizeBy", preset.mSizeBy}, {"mRest", preset.mRest},       {"mFric", preset.mFric},
    };
    for (const auto& [name, value] : fields)
        program.Set(name, value);
    program.SetInt("mShape", preset.mShape);
}

} // namespace kf

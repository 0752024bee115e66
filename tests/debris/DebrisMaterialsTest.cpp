// Which material the "Material" option picks, and when the layer runs at all.
#include "debris/DebrisMaterials.h"

#include <gtest/gtest.h>

namespace {

using kf::DebrisMaterial;
using kf::DebrisRow;

TEST(DebrisMaterials, NoneSwitchesTheLayerOffWhateverDebrisSays) {
    struct Case {
        float material, amount;
        bool wanted;
    } cases[] = {
        {0.0f, 1.0f, false},   {0.4f, 1.0f, false}, {1.0f, 0.0f, false}, {9.0f, 0.001f, false},
        {9.0f, 0.0011f, true}, {0.6f, 0.35f, true}, {11.0f, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kf::DebrisWanted(c.material, c.amount), c.wanted) << c.material << " " << c.amount;
}

TEST(DebrisMaterials, OptionsPickRowsInOrderAndAutoPicksTheEffectsOwn) {
    struct Case {
        float option;
        int autoMaterial, row;
    } cases[] = {
        {1.0f, 6, 6}, {1.0f, 3, 3},  {2.0f, 6, 0},  {2.4f, 6, 0},  {8.0f, 2, 6},
        {9.0f, 6, 7}, {11.0f, 6, 9}, {11.6f, 6, 9}, {40.0f, 6, 9}, {1.0f, 17, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebrisRow(c.option, c.autoMaterial), c.row) << c.option << " auto " << c.autoMaterial;
}

// A few fields of each row that decide its character: shape, whether it falls, collides, drips.
TEST(DebrisMaterials, EachRowHasItsShapeAndPhysics) {
    struct Case {
        int row, shape;
        float g, life, spawn, collide, drip, quant;
    } cases[] = {
        {0, 0, 0.03f, 1.8f, 1.0f, 1, 0, 0}, {1, 1, 4.9f, 2.2f, 1.0f, 1, 0, 0},
        {2, 2, 4.9f, 3.0f, 1.0f, 1, 0, 0},  {3, 3, 4.9f, 1.4f, 2.2f, 1, 1, 0},
        {4, 3, 4.9f, 1.6f, 1.0f, 1, 1, 0},  {5, 4, -0.9f, 2.0f, 1.2f, 1, 0, 0},
        {6, 5, 0.0f, 1.0f, 1.6f, 0, 0, 0},  {7, 6, 2.2f, 0.9f, 2.0f, 1, 0, 0},
        {8, 7, 4.9f, 1.6f, 3.0f, 1, 0, 0},  {9, 8, 3.0f, 1.2f, 1.2f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const kf::DebrisPreset& p = DebrisMaterial(c.row);
        EXPECT_EQ(p.mShape, c.shape) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mG, c.g) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mLife, c.life) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mSpawn, c.spawn) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mCollide, c.collide) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mDrip, c.drip) << "row " << c.row;
        EXPECT_FLOAT_EQ(p.mQuant, c.quant) << "row " << c.row;
    }
}

// The fields whose order is easiest to get wrong: sizes, size bias, bounce, friction, look.
TEST(DebrisMaterials, RowsKeepTheirSizesBounceAndLook) {
    const kf::DebrisPreset& leaf = DebrisMaterial(2);
    EXPECT_FLOAT_EQ(leaf.mFlutA, 0.28f);
    EXPECT_FLOAT_EQ(leaf.mFlutW, 5.0f);
    EXPECT_FLOAT_EQ(leaf.mTau, 0.09f);
    const kf::DebrisPreset& water = DebrisMaterial(3);
    EXPECT_FLOAT_EQ(water.mSizeMin, 0.004f);
    EXPECT_FLOAT_EQ(water.mSizeMax, 0.012f);
    EXPECT_FLOAT_EQ(water.mSizeBy, -1.0f);
    EXPECT_FLOAT_EQ(water.mRest, 0.05f);
    EXPECT_FLOAT_EQ(water.mFric, 0.25f);
    const kf::DebrisPreset& gas = DebrisMaterial(5);
    EXPECT_FLOAT_EQ(gas.mExpand, 2.2f);
    EXPECT_FLOAT_EQ(gas.mAdditive, 0.5f);
    EXPECT_FLOAT_EQ(gas.mTurb, 0.25f);
    const kf::DebrisPreset& sparks = DebrisMaterial(7);
    EXPECT_FLOAT_EQ(sparks.mStretch, 0.35f);
    EXPECT_FLOAT_EQ(sparks.mTwinkle, 0.3f);
    EXPECT_FLOAT_EQ(sparks.mInherit, 1.6f);
    EXPECT_FLOAT_EQ(sparks.mPop, 0.3f);
    const kf::DebrisPreset& fragment = DebrisMaterial(0);
    EXPECT_FLOAT_EQ(fragment.mSpin, 3.5f);
    EXPECT_FLOAT_EQ(fragment.mSizeMax, 0.034f);
}

} // namespace

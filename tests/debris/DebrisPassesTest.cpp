// The debris layer's passes on a real driver: pieces placed by hand in the state textures are
// stepped through small field fixtures and read back.
#include "DebrisPieces.h"
#include "debris/DebrisLayer.h"
#include "gl/ScopedBindings.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using kf::DebrisMaterial;

// Steps the debris layer on a real GL context and compares what comes back with values worked out
// by hand. A test points the shared frame at field textures, writes pieces into the latest state
// textures, runs whole frames of the layer, then reads either the state or the final picture.
// Motion is checked against closed-form drag equations, so the expected numbers do not depend on
// the shader's own stepping. The birth tests build on the same fixture but swap in fields with a
// subject edge and a moving body, letting the layer create its own pieces.
constexpr int kFieldW = 48, kFieldH = 32;
constexpr int kOutW = 64, kOutH = 36;
// Rows for DebrisMaterial, which are not the values of the plug-in's Material setting: the plug-in
// test uses 3, 8 and 9 for Solid, Light and Sparks, two higher, because None and Auto come first
// there.
constexpr int kSolid = 1, kLight = 6, kSparks = 7, kSand = 8;

using kftest::Piece;

// A field fixture: value(x, y) in texture units for every texel.
kfhost::Texture Field(const std::function<std::vector<float>(float, float)>& value) {
    std::vector<float> texels;
    for (int row = 0; row < kFieldH; ++row)
        for (int col = 0; col < kFieldW; ++col) {
            // Sampling at texel centres keeps a step at 0.5 sharp: column 23 gives 0.4896 and
            // column 24 gives 0.5104, so x > 0.5 selects exactly half the columns.
            const std::vector<float> v = value((col + 0.5f) / kFieldW, (row + 0.5f) / kFieldH);
            // The callback must return four floats each time, since the upload reads RGBA texels
            // and a shorter vector would shift every later one.
            texels.insert(texels.end(), v.begin(), v.end());
        }
    return kfhost::createTextureRGBA32F(kFieldW, kFieldH, texels.data());
}

// Shared set-up for the pass tests: no subject, no motion and an opaque grey effect picture, so no
// piece is born and only the pieces a test places can show. The frame holds bare texture names, so
// a texture a test swaps in has to outlive its Step calls.
class DebrisPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        // Has to succeed before EffectTarget is dereferenced below, as that pointer is null while
        // the layer is unprepared.
        ASSERT_TRUE(layer.Prepare(kOutW, kOutH, kOutW, kOutH));
        output = kfhost::createFramebuffer(kOutW, kOutH, 0x8814 /*GL_RGBA32F*/);
        emptyMask = Field([](float, float) { return std::vector<float>{0, 0, 0, 0}; });
        still = Field([](float, float) { return std::vector<float>{0, 0, 0, 0}; });
        kf::gl::FillTarget(*layer.EffectTarget(), 0.2f, 0.2f, 0.2f, 1.0f);
        frame.maskField = frame.motionField = emptyMask.name;
        frame.physicsField = still.name;
        frame.amount = 1.0f;
    }

    // Runs before the members are destroyed, so the layer and the quad give up their GL objects
    // while the context still exists.
    void TearDown() override {
        layer.Release();
        quad.Release();
    }

    // Overwrites all sixteen channels of one piece in the generation the next Step starts from, so
    // a test can reuse an index for each case without leftovers from the last.
    void Place(int index, const Piece& piece) { kftest::Place(layer.State(), index, piece); }

    // Reads the whole one-row texture for each of the four state textures and picks four floats
    // from it; piece 5, for example, starts at float 20. The order of the returned values has to
    // mirror the channel order in kftest::Place.
    Piece Read(int index) const {
        float values[4][4];
        for (int k = 0; k < kf::kDebrisStateTextures; ++k) {
            const kf::gl::RenderTarget& target = layer.State().Latest(k);
            const std::vector<float> row = kfhost::readPixelsRGBA32F(target.framebuffer, target.width, 1);
            std::copy_n(&row[index * 4], 4, values[k]);
        }
        return {values[0][0], values[0][1], values[0][2], values[0][3], values[1][0], values[1][1],
                values[1][2], values[1][3], values[2][0], values[2][1], values[2][2], values[2][3],
                values[3][0], values[3][1], values[3][2], values[3][3]};
    }

    // One frame of the layer with `row` as the material; returns the final picture.
    std::vector<float> Step(int row, float dt = 1.0f / 60.0f) {
        frame.preset = &DebrisMaterial(row);
        frame.dt = dt;
        const GLint viewport[4] = {0, 0, kOutW, kOutH};
        kf::gl::KeptFramebuffers bound(output.fbo);
        // The layer is told to finish in the same framebuffer that is read back below.
        frame.hostFramebuffer = output.fbo;
        layer.Run(frame, viewport, quad);
        return kfhost::readPixelsRGBA32F(output);
    }

    // Finds a pixel in the tightly packed RGBA rows: the centre (32, 18) is float (18 * 64 + 32) *
    // 4 = 4736. The pointer is valid only as long as the picture it was taken from.
    static const float* At(const std::vector<float>& picture, int x, int y) {
        return &picture[(static_cast<size_t>(y) * kOutW + x) * 4];
    }

    // Declared first so that it is destroyed last, after the textures and framebuffer that live in
    // it.
    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::DebrisLayer layer;
    kfhost::Framebuffer output;
    kfhost::Texture emptyMask, still;
    kf::DebrisFrame frame;
};

// Linear drag towards the terminal velocity, solved exactly: where a piece is after t seconds.
struct Fall {
    double tau, grav;
    // Integrates v(t) = terminal + (v0 - terminal) * exp(-t / tau). The caller supplies the
    // terminal velocity per axis: -4.9 * tau for the fall, and 0 sideways, where a piece coasts at
    // most v0 * tau in total.
    double Position(double p0, double v0, double terminal, double t) const {
        return p0 + terminal * t + (v0 - terminal) * tau * (1.0 - std::exp(-t / tau));
    }
};

// The exact solution gives the same path however time is cut up, so one tolerance serves all three
// step sizes; a plain Euler step would drift further as dt grows.
TEST_F(DebrisPassTest, FallingPiecesFollowTheSamePathAtAnyFrameRate) {
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    // A piece of the middle size has exactly the preset's drag time, which lets the expected path
    // use mTau unscaled.
    const float sizeMid = 0.5f * (solid.mSizeMin + solid.mSizeMax);
    const Fall fall{solid.mTau, 4.9};
    struct Case {
        float dt;
        int frames;
    } cases[] = {{1.0f / 60.0f, 30}, {1.0f / 30.0f, 15}, {1.0f / 15.0f, 7}};
    for (const Case& c : cases) {
        Place(0, {0.5f, 0.9f, 0.2f, 0.0f, 1.0f, 4.9f, 0, 0, sizeMid, 0, 0, 1.0f});
        for (int i = 0; i < c.frames; ++i)
            Step(kSolid, c.dt);
        // Computed per case because the runs differ in length: 30/60 and 15/30 are half a second,
        // but 7/15 is about 0.467.
        const double t = c.dt * c.frames;
        const Piece p = Read(0);
        EXPECT_NEAR(p.y, fall.Position(0.9, 0.0, -4.9 * fall.tau, t), 2e-4) << "dt " << c.dt;
        EXPECT_NEAR(p.x, fall.Position(0.5, 0.2, 0.0, t), 2e-4) << "dt " << c.dt;
        EXPECT_NEAR(p.life, 1.0 - t / solid.mLife, 1e-4) << "dt " << c.dt;
    }
}

// A piece twice the middle size has a drag time twice as long, so it falls faster.
TEST_F(DebrisPassTest, BiggerPiecesFallFaster) {
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    const float sizeMid = 0.5f * (solid.mSizeMin + solid.mSizeMax);
    Place(0, {0.3f, 0.9f, 0, 0, 1.0f, 4.9f, 0, 0, sizeMid, 0, 0, 1.0f});
    Place(1, {0.6f, 0.9f, 0, 0, 1.0f, 4.9f, 0, 0, sizeMid * 2.0f, 0, 0, 1.0f});
    for (int i = 0; i < 30; ++i)
        Step(kSolid);
    // Thirty steps at the default 1/60.
    const double t = 0.5;
    const Fall small{solid.mTau, 4.9}, big{solid.mTau * 2.0, 4.9};
    EXPECT_NEAR(Read(0).y, small.Position(0.9, 0, -4.9 * small.tau, t), 2e-4);
    EXPECT_NEAR(Read(1).y, big.Position(0.9, 0, -4.9 * big.tau, t), 2e-4);
    // Demands a visible gap as well, so the test cannot pass on two paths that happen to agree
    // within the tolerance.
    EXPECT_LT(Read(1).y, Read(0).y - 0.01f);
}

TEST_F(DebrisPassTest, TheFloorBouncesSettlesAndLaysPiecesFlat) {
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    // A resting piece has its centre half its size above the floor line at 0.03.
    const float size = 0.5f * (solid.mSizeMin + solid.mSizeMax), floorY = 0.03f + size * 0.5f;
    // k is the share of the speed difference from terminal that survives one frame of drag.
    const double dt = 1.0 / 60.0, k = std::exp(-dt / solid.mTau), terminal = -4.9 * solid.mTau;
    struct Case {
        const char* what;
        float y, vy, collide, ground;
        bool onFloor;
        double vyAfter; // as a multiple of the speed it hit with, or an exact 0
    } cases[] = {
        {"fast hit bounces", 0.05f, -1.2f, 1, 1, true, -solid.mRest},
        {"slow hit settles", 0.041f, -0.05f, 1, 1, true, 0.0},
        {"no ground", 0.05f, -1.2f, 1, 0, false, 1.0},
        {"no collisions", 0.05f, -1.2f, 0, 1, false, 1.0},
    };
    for (const Case& c : cases) {
        frame.collide = c.collide;
        frame.ground = c.ground;
        // Starts with a tilt of 2 radians and no turning speed, so a change in tilt can come only
        // from lying down on the floor.
        Place(0, {0.5f, c.y, 0.3f, c.vy, 1.0f, 4.9f, 0, 0, size, 0, 0, 1.0f, 0, 0, 2.0f, 0});
        Step(kSolid);
        const Piece p = Read(0);
        // Drag and gravity act before the floor does, so the bounce scales this speed and not the
        // one the piece was placed with.
        const double vyHit = terminal + (c.vy - terminal) * k;
        const double yFree = c.y + terminal * dt + (c.vy - terminal) * solid.mTau * (1.0 - k);
        ASSERT_LT(yFree, floorY) << c.what << ": the fixture must reach the floor";
        if (c.onFloor) {
            EXPECT_FLOAT_EQ(p.y, floorY) << c.what;
            EXPECT_NEAR(p.vy, vyHit * c.vyAfter, 1e-4) << c.what;
            // Sideways speed is cut twice on contact: once by a fixed share of the friction, then
            // by a decay that depends on the frame time. Both the bounce and the settling case pay
            // both.
            const double vxAfter = 0.3 * k * (1.0 - solid.mFric * 0.7) * std::exp(-dt * 6.0 * solid.mFric);
            EXPECT_NEAR(p.vx, vxAfter, 1e-5) << c.what;
            // From 2.0 the tilt moves a quarter of the remaining 1.1416 towards pi, to about
            // 2.285.
            EXPECT_NEAR(p.tilt, 2.0 + 0.25 * (3.14159 - 2.0), 1e-4) << c.what << ": a quarter way to pi";
        } else {
            EXPECT_NEAR(p.y, yFree, 1e-5) << c.what;
            EXPECT_NEAR(p.vy, vyHit, 1e-4) << c.what;
            EXPECT_FLOAT_EQ(p.tilt, 2.0f) << c.what;
        }
    }
}

TEST_F(DebrisPassTest, SideWallsBounceOnlyWithCollisions) {
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    const float size = 0.5f * (solid.mSizeMin + solid.mSizeMax);
    const double dt = 1.0 / 60.0, k = std::exp(-dt / solid.mTau);
    for (const float collide : {1.0f, 0.0f}) {
        frame.collide = collide;
        // Gravity is zero, so the pieces keep their height and only the walls matter. At speed 1 a
        // frame covers at most 1/60, about 0.017, well beyond the 0.002 left to the wall.
        Place(0, {0.002f, 0.6f, -1.0f, 0, 1.0f, 0.0f, 0, 0, size, 0, 0, 1.0f});
        Place(1, {0.998f, 0.6f, 1.0f, 0, 1.0f, 0.0f, 0, 0, size, 0, 0, 1.0f});
        Step(kSolid);
        const double travel = solid.mTau * (1.0 - k);
        if (collide > 0) {
            // The centre is put exactly on the wall, without the half-size margin used at the
            // floor, and the reversed speed keeps the mRest share of what drag left.
            EXPECT_FLOAT_EQ(Read(0).x, 0.0f);
            EXPECT_NEAR(Read(0).vx, k * solid.mRest, 1e-5);
            EXPECT_FLOAT_EQ(Read(1).x, 1.0f);
            EXPECT_NEAR(Read(1).vx, -k * solid.mRest, 1e-5);
        } else {
            // Without collisions the piece simply carries on outside 0..1 and stays alive there.
            EXPECT_NEAR(Read(0).x, 0.002 - travel, 1e-5);
            EXPECT_NEAR(Read(1).x, 0.998 + travel, 1e-5);
        }
    }
}

// The body fills x > 0.5; its large blur ramps up across the edge, so its outward normal is -x.
TEST_F(DebrisPassTest, PiecesMovingIntoTheBodyBounceOutOfIt) {
    const kfhost::Texture body = Field([](float x, float) {
        const float inside = x > 0.5f ? 1.0f : 0.0f;
        // The blur climbs from 0 at x = 0.4 to 1 at x = 0.6. At the piece's 0.55 it is about 0.75
        // and still sloping, which is what gives the collision a direction to push in.
        return std::vector<float>{inside, inside, std::clamp((x - 0.4f) * 5.0f, 0.0f, 1.0f), 0};
    });
    frame.maskField = frame.motionField = body.name;
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    const float size = 0.5f * (solid.mSizeMin + solid.mSizeMax);
    struct Case {
        const char* what;
        float life, z, collide;
        bool bounces;
    } cases[] = {
        {"at the body's depth", 0.9f, 0.0f, 1.0f, true},
        {"collisions off", 0.9f, 0.0f, 0.0f, false},
        {"far behind the body", 0.9f, 0.5f, 1.0f, false},
        {"just born", 0.99f, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        frame.collide = c.collide;
        // Already inside the body and heading deeper at 0.5. The physics field is still, so the
        // thrust back out comes from the piece's own speed.
        Place(0, {0.55f, 0.6f, 0.5f, 0, c.life, 0.0f, 0, 0, size, 0, 0, 1.0f, c.z});
        Step(kSolid);
        const Piece p = Read(0);
        if (c.bounces) {
            EXPECT_LT(p.vx, 0.0f) << c.what << ": thrown back out";
            EXPECT_LT(p.x, 0.55f) << c.what << ": pushed out";
        } else {
            // Only a frame of drag may slow a piece that does not collide.
            EXPECT_GT(p.vx, 0.49f) << c.what;
            EXPECT_GT(p.x, 0.55f) << c.what;
        }
    }
}

TEST_F(DebrisPassTest, PiecesDieWhenTheirLifeRunsOutOrTheyLeave) {
    // The edge cases start just inside a limit and cross it within one frame, moving roughly 1/60:
    // -0.19 goes to about -0.207 and 1.19 to about 1.207. They use Light, which does not collide,
    // so no wall or floor can hold the piece back.
    struct Case {
        const char* what;
        Piece piece;
        int row;
        bool alive;
    } cases[] = {
        {"life runs out", {0.5f, 0.5f, 0, 0, 0.004f, 0.1f, 0, 0, 0.01f, 0, 0, 1.0f}, kSolid, false},
        {"below the frame", {0.5f, -0.19f, 0, -1.0f, 1.0f, 0.1f, 0, 0, 0.01f, 0, 0, 1.0f}, kLight, false},
        {"past the right", {1.19f, 0.5f, 1.0f, 0, 1.0f, 0.1f, 0, 0, 0.01f, 0, 0, 1.0f}, kLight, false},
        {"rising past the top", {0.5f, 1.34f, 0, 1.0f, 1.0f, -0.9f, 0, 0, 0.01f, 0, 0, 1.0f}, kLight, false},
        {"inside the region", {0.5f, 1.3f, 0, 0, 1.0f, 0.1f, 0, 0, 0.01f, 0, 0, 1.0f}, kLight, true},
    };
    for (const Case& c : cases) {
        Place(0, c.piece);
        Step(c.row);
        const Piece p = Read(0);
        if (c.alive) {
            EXPECT_GT(p.life, 0.9f) << c.what;
        } else {
            EXPECT_EQ(p.life, 0.0f) << c.what << ": written as exactly 0, never negative";
        }
    }
}

// Light pieces take no part in collisions: one moving into the floor passes through.
TEST_F(DebrisPassTest, LightNeverCollides) {
    // With size 0.01 this is the height at which a colliding piece would rest, 0.03 + 0.005, so
    // one frame downwards must end below the line.
    Place(0, {0.5f, 0.035f, 0, -1.0f, 1.0f, 4.9f, 0, 0, 0.01f, 0, 0, 1.0f});
    Step(kLight);
    EXPECT_LT(Read(0).y, 0.03f);
}

TEST_F(DebrisPassTest, ALifeScaleNearZeroCountsAsOne) {
    const kf::DebrisPreset& solid = DebrisMaterial(kSolid);
    Place(0, {0.5f, 0.6f, 0, 0, 1.0f, 0.0f, 0, 0, 0.02f, 0, 0, 0.05f});
    Step(kSolid);
    // The replacement is written back to the state, not merely used for this frame's ageing.
    EXPECT_FLOAT_EQ(Read(0).lifeS, 1.0f);
    EXPECT_NEAR(Read(0).life, 1.0 - 1.0 / 60.0 / solid.mLife, 1e-5);
}

// A subject edge fills the right half of the field; the body moves in the top half only.
class DebrisBirthTest : public DebrisPassTest {
protected:
    void SetUp() override {
        DebrisPassTest::SetUp();
        // Only the third channel is set, so there is an edge to be born on but no body to collide
        // with.
        edgeOnRight = Field([](float x, float) { return std::vector<float>{0, 0, x > 0.5f ? 0.5f : 0, 0}; });
        // Motion sits in the first channel and is positive, which is rightward, so newborn pieces
        // should move right.
        movingAtTop = Field([](float, float y) { return std::vector<float>{y > 0.5f ? 1.0f : 0, 0, 0, 0}; });
        frame.maskField = frame.motionField = edgeOnRight.name;
        // Replaces the grey with a red of 0.8, which the atlas test looks for as 204 in 8 bits.
        kf::gl::FillTarget(*layer.EffectTarget(), 0.8f, 0.2f, 0.1f, 1.0f);
    }

    // Lists the pieces born in the latest Step. The mark lasts a single frame, so this has to be
    // called before stepping again.
    std::vector<int> Born() const {
        std::vector<int> born;
        for (int i = 0; i < kf::kDebrisPieces; ++i)
            if (Read(i).spawned > 0.5f)
                born.push_back(i);
        return born;
    }

    kfhost::Texture edgeOnRight, movingAtTop;
};

TEST_F(DebrisBirthTest, PiecesAreBornOnlyOnTheEdgeWhereTheBodyMoves) {
    frame.physicsField = movingAtTop.name;
    Step(kSparks);
    const std::vector<int> born = Born();
    EXPECT_GT(born.size(), 40u) << "most of 96 pieces find a spot on the first frame";
    // The fields are filtered, so a birth may lie up to one field texel outside either region.
    for (int i : born) {
        const Piece p = Read(i);
        EXPECT_GT(p.x, 0.5f - 1.0f / kFieldW) << "piece " << i << " on the edge";
        EXPECT_GT(p.y, 0.5f - 1.0f / kFieldH) << "piece " << i << " where the body moves";
        // Exactly 1, so a piece does not age in the frame that creates it.
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_GT(p.vx, 0.0f) << "piece " << i << " inherits the body's rightward motion";
    }
    Step(kSparks);
    for (int i : born)
        EXPECT_EQ(Read(i).spawned, 0.0f) << "piece " << i << " is newborn for one frame only";
}

TEST_F(DebrisBirthTest, AStillOrMissingSubjectGivesNoPieces) {
    struct Case {
        const char* what;
        GLuint mask, physics;
        float amount;
    } cases[] = {
        {"still body", edgeOnRight.name, still.name, 1.0f},
        {"no subject", emptyMask.name, movingAtTop.name, 1.0f},
        {"no debris asked", edgeOnRight.name, movingAtTop.name, 0.0f},
    };
    for (const Case& c : cases) {
        frame.maskField = frame.motionField = c.mask;
        frame.physicsField = c.physics;
        frame.amount = c.amount;
        // Several frames, so a birth that merely missed its chance on the first one would still
        // turn up.
        for (int i = 0; i < 3; ++i)
            Step(kSparks);
        EXPECT_TRUE(Born().empty()) << c.what;
        // Born sees only the last frame's births; a life of 0 also rules out that this sample
        // piece was born earlier and is still flying.
        EXPECT_EQ(Read(5).life, 0.0f) << c.what;
    }
}

TEST_F(DebrisBirthTest, ANewbornPieceCarriesThePictureUnderItsBirthPoint) {
    frame.physicsField = movingAtTop.name;
    Step(kSparks);
    const std::vector<int> born = Born();
    ASSERT_FALSE(born.empty());
    const kf::gl::RenderTarget& atlas = layer.State().LatestAtlas();
    const std::vector<uint8_t> tiles = kfhost::readPixelsRGBA8(atlas.framebuffer, atlas.width, atlas.height);
    // Tiles are 32 pixels square, twelve to a row. Piece 17 is column 5 of row 1, so its centre is
    // pixel (176, 48).
    const auto tileCentre = [&](int i) {
        const int x = (i % 12) * 32 + 16, y = (i / 12) * 32 + 16;
        return &tiles[(static_cast<size_t>(y) * atlas.width + x) * 4];
    };
    for (int i : born) {
        EXPECT_NEAR(tileCentre(i)[0], 204, 1) << "piece " << i;
        EXPECT_NEAR(tileCentre(i)[3], 255, 1) << "piece " << i;
    }
    for (int i = 0; i < kf::kDebrisPieces; ++i) {
        const bool wasBorn = std::find(born.begin(), born.end(), i) != born.end();
        // Zero alpha marks a tile that has received no picture, which holds here because this is
        // the first frame.
        EXPECT_EQ(tileCentre(i)[3] == 0, !wasBorn) << "piece " << i << ": only newborn pieces get a picture";
    }

    kf::gl::FillTarget(*layer.EffectTarget(), 0.1f, 0.9f, 0.1f,
                       1.0f); // the picture changes; old tiles must not
    // With the body still there are no new births, so a tile can change only if the layer fails to
    // carry the old atlas forward.
    frame.physicsField = still.name;
    Step(kSparks);
    // Fetched again after the Step, since the latest atlas need not be the target that was latest
    // before it.
    const kf::gl::RenderTarget& later = layer.State().LatestAtlas();
    const std::vector<uint8_t> kept = kfhost::readPixelsRGBA8(later.framebuffer, later.width, later.height);
    const int i = born.front(), x = (i % 12) * 32 + 16, y = (i / 12) * 32 + 16;
    // Red stays at 204; a tile copied afresh from the new picture would hold about 26.
    EXPECT_NEAR(kept[(static_cast<size_t>(y) * later.width + x) * 4], 204, 1);
}

TEST_F(DebrisPassTest, WithoutLivingPiecesThePictureIsTheEffectWithColourKeptWithinAlpha) {
    kf::gl::FillTarget(*layer.EffectTarget(), 0.9f, 0.5f, 0.2f, 0.4f); // not valid premultiplied colour
    const std::vector<float> out = Step(kSparks);
    for (int y = 0; y < kOutH; y += 5)
        for (int x = 0; x < kOutW; x += 7) {
            const float* p = At(out, x, y);
            // Colour above alpha is cut down to it, 0.9 and 0.5 both becoming 0.4, while the 0.2
            // already fits and passes unchanged.
            EXPECT_NEAR(p[0], 0.4f, 3e-3f);
            EXPECT_NEAR(p[1], 0.4f, 3e-3f);
            EXPECT_NEAR(p[2], 0.2f, 3e-3f);
            EXPECT_NEAR(p[3], 0.4f, 3e-3f);
        }
}

// A big grain in the middle of an opaque picture: hidden behind the performer, drawn in front.
TEST_F(DebrisPassTest, PiecesBehindThePerformerHideAndPiecesInFrontShow) {
    struct Case {
        float z;
        bool shows;
    } cases[] = {{0.0f, false}, {-0.04f, false}, {1.0f, false}, {-0.3f, true}};
    for (const Case& c : cases) {
        Place(0, {0.5f, 0.5f, 0, 0, 1.0f, 0.0f, 0, 3.0f, 0.15f, 0, 0, 1.0f, c.z});
        const std::vector<float> out = Step(kSand);
        const float* centre = At(out, kOutW / 2, kOutH / 2);
        // Measured against the 0.2 grey of the effect picture set up by the fixture.
        const float difference = std::fabs(centre[0] - 0.2f) + std::fabs(centre[1] - 0.2f);
        if (c.shows) {
            EXPECT_GT(difference, 0.05f) << "z " << c.z;
        } else {
            EXPECT_LT(difference, 3e-3f) << "z " << c.z;
        }
        // A grain drawn over an opaque picture must not make it translucent, and a hidden one must
        // not cut a hole.
        EXPECT_NEAR(centre[3], 1.0f, 1e-3f) << "z " << c.z;
    }
}

// Every material's shape over a half-covered picture: pieces in flight, tilted and turning, in
// front of the performer (four alike, as a digital pixel may be blinking off). Whatever the shape,
// every pixel stays valid premultiplied colour.
TEST_F(DebrisPassTest, EveryMaterialDrawsItsPieceAsValidPremultipliedColour) {
    kf::gl::FillTarget(*layer.EffectTarget(), 0.1f, 0.15f, 0.2f, 0.5f);
    // Pieces placed by hand were never born, so no tile was filled for them. Later rows rely on
    // the atlas being carried forward from frame to frame.
    kf::gl::FillTarget(layer.State().LatestAtlas(), 0.6f, 0.3f, 0.2f, 1.0f); // the picture the piece carries
    for (int row = 0; row < kf::kDebrisMaterialCount; ++row) {
        for (int piece = 0; piece < 4; ++piece)
            Place(piece,
                  {0.5f, 0.5f, 0.3f, -0.2f, 0.8f, 0.0f, 0.6f, 2.0f, 0.12f, 13.7f, 0, 1.0f, -0.3f, 0, 0.9f});
        const std::vector<float> out = Step(row);
        float change = 0.0f;
        for (size_t i = 0; i < out.size(); i += 4) {
            const float alpha = out[i + 3];
            // Written as comparisons that must hold, so a NaN fails too.
            ASSERT_TRUE(alpha >= 0.0f && alpha <= 1.0f) << "row " << row << " texel " << i / 4;
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(out[i + c] >= 0.0f && out[i + c] <= alpha) << "row " << row << " texel " << i / 4;
            // Alpha is the measure because the effect picture has 0.5 everywhere, so any departure
            // from it comes from a piece.
            change = std::max(change, std::fabs(alpha - 0.5f));
        }
        EXPECT_GT(change, 0.05f) << "row " << row << ": the piece shows";
    }
}

// Covers zero, negative and oversized dimensions, and shows that a refusal leaves no effect target
// and does not stick.
TEST_F(DebrisPassTest, PreparingFailsForSizesNoTargetCanHave) {
    kf::DebrisLayer other;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_FALSE(other.Prepare(0, 36, 64, 36));
    EXPECT_FALSE(other.Prepare(64, -1, 64, 36));
    EXPECT_FALSE(other.Prepare(maxSize + 1, 36, 64, 36));
    EXPECT_EQ(other.EffectTarget(), nullptr);
    EXPECT_TRUE(other.Prepare(kOutW, kOutH, kOutW, kOutH)) << "a later frame at a sane size tries again";
    // TearDown releases only the fixture's own layer, so this one is released here while the
    // context is alive.
    other.Release();
}

} // namespace

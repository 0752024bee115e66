// The render pass with tile bins against the walk over all 96 pieces that it replaced, kept here as
// the reference: hand-placed pieces, every material, the same picture.
#include "DebrisPieces.h"
#include "debris/DebrisBins.h"
#include "debris/DebrisRender.h"
#include "gl/ScopedBindings.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kftest::Piece;
using kftest::Place;

constexpr int kEffectW = 100, kEffectH = 60;
// The output sits inside a larger framebuffer, as a host's viewport may, and is no whole number of
// tiles across or up.
constexpr int kOutX = 8, kOutY = 4, kOutW = 200, kOutH = 120;
constexpr int kTilesX = 13, kTilesY = 8;
constexpr int kSolid = 1, kSparks = 7, kSand = 8;
constexpr float kShadowKeep = 1.0f / 65536.0f; // the faintest contact shadow the bins keep
constexpr int kStripRows = 10;                 // the rows a contact shadow can darken: uv.y < 0.08

// The render program as it was before binning: every pixel walks every piece.
std::string EveryPieceText() {
    const std::string& binned = kf::DebrisRenderText();
    return binned.substr(0, binned.find("void main()")) + R"(
void main() {
    Layers layers = noPieces();
    vec2 P = aspectPosition();
    vec3 env = environment();
    for (int i = 0; i < 96; ++i)
        addPiece(i, P, env, layers);
    fragColor = composite(texture(fxTex, uv), layers);
}
)";
}

class DebrisBinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        for (kf::DebrisRender* render : {&binned, &everyPiece})
            for (kf::PassProgram* build : render->Builds())
                ASSERT_TRUE(build->Compile());
        ASSERT_TRUE(bins.Program().Compile());
        ASSERT_TRUE(bins.Fit(kOutW, kOutH));
        ASSERT_TRUE(state.Create());
        ASSERT_TRUE(kf::gl::CreateTarget(effect, kEffectW, kEffectH, GL_RGBA8));
        Upload(effect, [](int x, int) {
            const bool performer = x > kEffectW * 0.35 && x < kEffectW * 0.65;
            const uint8_t a = performer ? 255 : 80;
            return std::vector<uint8_t>{uint8_t(a * 0.8), uint8_t(a * (x % 7) / 7), uint8_t(a / 3), a};
        });
        Upload(state.LatestAtlas(), [](int x, int y) {
            return std::vector<uint8_t>{uint8_t(x * 2), uint8_t(255 - y), uint8_t((x + y) % 256), 255};
        });
        frame.effect = effect.texture;
        frame.aspect = float(kEffectW) / kEffectH;
        frame.ptime = 1.3f;
        binnedOut = kfhost::createFramebuffer(kOutX + kOutW + 8, kOutY + kOutH + 6, 0x8814 /*GL_RGBA32F*/);
        referenceOut = kfhost::createFramebuffer(binnedOut.width, binnedOut.height, 0x8814);
    }

    void TearDown() override {
        kf::gl::ReleaseTarget(effect);
        state.Release();
        bins.Release();
        bins.Program().Release();
        for (kf::DebrisRender* render : {&binned, &everyPiece})
            for (kf::PassProgram* build : render->Builds())
                build->Release();
        quad.Release();
    }

    template <typename Texel> static void Upload(const kf::gl::RenderTarget& target, Texel texel) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) {
                const std::vector<uint8_t> t = texel(x, y);
                pixels.insert(pixels.end(), t.begin(), t.end());
            }
        glBindTexture(GL_TEXTURE_2D, target.texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Bins the pieces, then draws them both ways with material `row`; the pictures are read back
    // over the output's viewport only.
    void Draw(int row) {
        frame.preset = &kf::DebrisMaterial(row);
        {
            kf::gl::ScopedViewport keep;
            bins.Run(state, frame, quad);
        }
        for (const kfhost::Framebuffer* out : {&binnedOut, &referenceOut}) {
            kfhost::clearFramebuffer(*out, 0, 0, 0, 0);
            kf::gl::KeptFramebuffers bound(out->fbo);
            kf::gl::ScopedViewport keep;
            glViewport(kOutX, kOutY, kOutW, kOutH);
            (out == &binnedOut ? binned : everyPiece).Run(state, frame, bins, quad);
        }
        binnedPicture = Viewport(binnedOut);
        referencePicture = Viewport(referenceOut);
    }

    static std::vector<float> Viewport(const kfhost::Framebuffer& out) {
        const std::vector<float> all = kfhost::readPixelsRGBA32F(out);
        std::vector<float> inside;
        for (int y = kOutY; y < kOutY + kOutH; ++y) {
            const auto row = all.begin() + (static_cast<size_t>(y) * out.width + kOutX) * 4;
            inside.insert(inside.end(), row, row + kOutW * 4);
        }
        return inside;
    }

    // The 96-bit mask of each tile, three words a tile, rows from the bottom.
    std::vector<uint32_t> Masks() const {
        std::vector<uint32_t> texels(static_cast<size_t>(kTilesX) * kTilesY * 4);
        kf::gl::KeptFramebuffers bound(bins.Target().framebuffer);
        glReadPixels(0, 0, kTilesX, kTilesY, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texels.data());
        return texels;
    }

    static bool Holds(const std::vector<uint32_t>& masks, int tileX, int tileY, int piece) {
        return (masks[(static_cast<size_t>(tileY) * kTilesX + tileX) * 4 + piece / 32] >> (piece % 32)) & 1u;
    }

    // The same arithmetic in the same order gives the same bits; only a contact shadow too faint to
    // keep may be missing, and only in the bottom strip.
    void ExpectBinnedMatchesEveryPiece(int row) {
        Draw(row);
        const size_t strip = static_cast<size_t>(kOutW) * kStripRows * 4;
        EXPECT_LE(LargestDifference(binnedPicture, referencePicture), kShadowKeep) << "row " << row;
        EXPECT_TRUE(
            std::equal(binnedPicture.begin() + strip, binnedPicture.end(), referencePicture.begin() + strip))
            << "row " << row;
    }

    static float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::fabs(a[i] - b[i]));
        return largest;
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::DebrisState state;
    kf::DebrisBins bins;
    kf::DebrisRender binned;
    const std::string everyPieceText = EveryPieceText();
    kf::DebrisRender everyPiece{everyPieceText};
    kf::gl::RenderTarget effect;
    kf::DebrisFrame frame;
    kfhost::Framebuffer binnedOut, referenceOut;
    std::vector<float> binnedPicture, referencePicture;
};

TEST_F(DebrisBinsTest, BinnedPiecesDrawTheSamePictureAsAWalkOverAllPiecesWithEveryMaterial) {
    struct Placed {
        int index;
        Piece piece;
    } pieces[] = {
        {0, {0.5f, 0.55f, 0, 0, 0.8f, 0, 0.4f, 0, 0.15f, 3.1f, 0, 1, 0.3f, 0, 0.5f}},     // large, behind
        {1, {0.27f, 0.71f, 0, 0, 0.9f, 0, 0, 0, 0.0015f, 7.2f, 0, 1}},                    // tiny
        {2, {0.32f, 0.4f, 0, 0, 0.7f, 0, 1.0f, 0, 0.02f, 11.9f, 0, 1}},                   // on a tile corner
        {3, {0.6f, 0.5f, 0.8f, 0, 0.9f, 0, 0.2f, 0, 0.06f, 21.4f, 0, 1, -0.3f, 0, 2.0f}}, // in front...
        {4, {0.62f, 0.52f, 0.8f, 0.3f, 0.5f, 0, 2.2f, 0, 0.06f, 33.3f, 0, 1, -0.1f}},     // ...overlapping
        {5, {0.61f, 0.48f, -0.4f, 0, 0.6f, 0, 0, 0, 0.05f, 45.6f, 0, 1, 0.1f, 0, 3.5f}},  // behind them
        {6, {0.2f, 0.035f, 0.1f, 0, 0.6f, 0, 0.3f, 0, 0.03f, 52.5f, 0, 1}},               // on the floor
        {7, {0.8f, 0.06f, 0, -0.2f, 0.2f, 0, 0, 0, 0.02f, 61.0f, 0, 1, 0, 0, 1.2f}},      // fading out
        {8, {0.45f, 0.3f, 0, 0, 0.0f, 0, 0, 0, 0.05f, 70.0f, 0, 1}},                      // dead
        {9, {0.7f, 0.04f, 0, 0, 0.0005f, 0, 0, 0, 0.02f, 75.5f, 0, 1}},                   // barely alive
        {10, {0.4f, 0.2f, 0, 0.1f, 0.95f, 0, 0.7f, 0, 0.03f, 80.2f, 0, 1, -1.0f}},        // at the camera
        {11, {1.02f, 0.5f, 0, 0, 0.8f, 0, 0, 0, 0.05f, 88.8f, 0, 1}},                     // half off the edge
        {12, {0.3f, 0.3f, 2.0f, -1.0f, 0.85f, 0, 0.1f, 0, 0.01f, 91.1f, 0, 1, -0.2f}},    // fast
        {40, {0.15f, 0.8f, 0, 0, 0.9f, 0, 0.3f, 0, 0.05f, 5.5f, 0, 1, -0.2f}},            // three words'
        {70, {0.17f, 0.78f, 0, 0, 0.9f, 0, 1.3f, 0, 0.05f, 15.5f, 0, 1, -0.2f}},          // pieces on one
        {95, {0.16f, 0.82f, 0, 0, 0.9f, 0, 2.3f, 0, 0.04f, 25.5f, 0, 1, -0.2f}},          // another
    };
    Draw(kSolid);
    const std::vector<float> withoutPieces = referencePicture;
    for (const Placed& p : pieces)
        Place(state, p.index, p.piece);
    for (int row = 0; row < kf::kDebrisMaterialCount; ++row) {
        ExpectBinnedMatchesEveryPiece(row);
        EXPECT_GT(LargestDifference(referencePicture, withoutPieces), 0.05f)
            << "row " << row << ": pieces show";
    }
}

// Sparks are binned by their streak, not their whole reach: moving every way at speeds from still
// to very fast, across the speed where a still spark's direction takes over, near and far, fresh
// and fading (when a blob grows around the head), they draw what the walk over all pieces draws.
TEST_F(DebrisBinsTest, SparksBinnedByTheirStreakDrawTheSamePicture) {
    const float speeds[] = {0.0f, 0.5e-4f, 0.6e-4f, 1.5e-4f, 0.3f, 1.2f, 3.0f};
    const float lives[] = {0.95f, 0.4f, 0.08f};
    const float depths[] = {-0.6f, 0.0f, 1.5f};
    int index = 0;
    for (int k = 0; k < 96; ++k, ++index) {
        const float angle = 0.7f * k;
        const float speed = speeds[k % 7];
        Piece spark{0.1f + 0.8f * ((k * 37) % 96) / 96.0f, 0.15f + 0.8f * ((k * 53) % 96) / 96.0f};
        spark.vx = speed * std::cos(angle) / frame.aspect;
        spark.vy = speed * std::sin(angle);
        spark.life = lives[k % 3];
        spark.size = 0.01f + 0.08f * (k % 5) / 4.0f; // up to 11 pixels: wider than a tile's margin
        spark.sd = 1.3f * k;
        spark.z = depths[(k / 3) % 3];
        Place(state, index, spark);
    }
    ExpectBinnedMatchesEveryPiece(kSparks);
}

// A fast spark flying right draws a thin streak behind its head: the tiles ahead of the head and
// beside it that its reach disc covers are left out, the tiles along its streak kept.
TEST_F(DebrisBinsTest, AFastSparkIsBinnedAlongItsStreakOnly) {
    // Head at pixel (104, 56), the middle of tile (6, 3); 4 frame heights a second: a reach of 37
    // pixels, a streak up to 37 pixels behind the head, 11 ahead and 2 to either side.
    Place(state, 5, {0.52f, 56.0f / kOutH, 4.0f / frame.aspect, 0, 0.9f, 0, 0, 0, 0.01f, 4.2f, 0, 1});
    Draw(kSparks);
    const std::vector<uint32_t> masks = Masks();
    struct Case {
        int x, y;
        bool binned;
        const char* where;
    } cases[] = {
        {6, 3, true, "the head's tile"},  {7, 3, true, "8 to 24 pixels ahead"},
        {5, 3, true, "behind"},           {4, 3, true, "far behind, within reach"},
        {8, 3, false, "24 pixels ahead"}, {6, 4, false, "8 pixels above"},
        {6, 2, false, "8 pixels below"},  {5, 4, false, "above the streak"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(masks, c.x, c.y, 5), c.binned) << c.where;
}

// A still piece of a material without stretch, growth or flutter reaches 1.7 times its size
// (here under 5 pixels): centred on the corner of four tiles it is binned in those four only.
TEST_F(DebrisBinsTest, APieceIsBinnedInTheTilesItsReachTouches) {
    Place(state, 37, {0.32f, 0.4f, 0, 0, 0.7f, 0, 0, 0, 0.02f, 11.9f, 0, 1}); // tile corner (4, 3) at 64, 48
    Place(state, 38, {0.75f, 0.7f, 0, 0, 0.0f, 0, 0, 0, 0.05f, 11.9f, 0, 1}); // dead
    Draw(kSolid);
    const std::vector<uint32_t> masks = Masks();
    for (int y = 0; y < kTilesY; ++y)
        for (int x = 0; x < kTilesX; ++x) {
            const bool corner = (x == 3 || x == 4) && (y == 2 || y == 3);
            EXPECT_EQ(Holds(masks, x, y, 37), corner) << "tile " << x << ", " << y;
            EXPECT_FALSE(Holds(masks, x, y, 38)) << "tile " << x << ", " << y;
        }
}

// Pieces near the floor over a transparent picture, so the output's alpha is the contact shadow
// (and the pieces' own coverage where they reach). Wherever the bins leave a piece out, the shadow
// it would have cast is below the weight kept, though not zero.
TEST_F(DebrisBinsTest, TheContactShadowIsCutOnlyWhereItIsTooFaintToShow) {
    Upload(effect, [](int, int) { return std::vector<uint8_t>{0, 0, 0, 0}; });
    Place(state, 0, {0.2f, 0.03f, 0, 0, 0.9f, 0, 0, 0, 0.03f, 1.0f, 0, 1}); // on the floor line
    Place(state, 1, {0.5f, 0.08f, 0, 0, 0.9f, 0, 0, 0, 0.05f, 2.0f, 0, 1}); // a little above
    Place(state, 2, {0.85f, 0.2f, 0, 0, 0.9f, 0, 0, 0, 0.02f, 3.0f, 0, 1}); // nearly too high
    Draw(kSand);
    const std::vector<uint32_t> masks = Masks();
    float faintestCut = 1.0f;
    for (int y = 0; y < kOutH; ++y)
        for (int x = 0; x < kOutW; ++x) {
            const uint32_t* mask = &masks[(static_cast<size_t>(y / 16) * kTilesX + x / 16) * 4];
            const float alpha = referencePicture[(static_cast<size_t>(y) * kOutW + x) * 4 + 3];
            if ((mask[0] & 7u) != 0u)
                continue;
            EXPECT_LT(alpha, kShadowKeep) << "pixel " << x << ", " << y;
            if (alpha > 0.0f)
                faintestCut = std::min(faintestCut, alpha);
        }
    EXPECT_LT(faintestCut, kShadowKeep) << "somewhere a shadow that is not zero is cut";
    EXPECT_LE(LargestDifference(binnedPicture, referencePicture), kShadowKeep);
}

} // namespace

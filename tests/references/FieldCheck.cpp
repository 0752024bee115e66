#include "FieldCheck.h"

#include "StrandCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kftest {
namespace {

// The mask keeps the matte's coverage, steadied over time so that it lags a little behind a moving subject
// (measured: by up to 0.06).
constexpr float kMaskTolerance = 0.1f;
// A texel whose mean brightness moved by a fifth of the range changed beyond doubt; the field samples
// its texel at four points, not as a mean, so a few such texels are read as less (measured: up to 4 %).
constexpr double kLargeChange = 0.2;
constexpr double kDarkShareAllowed = 0.1;
// The trail spreads into its neighbours and fades: this many texels from any change the clip ever made
// it is nothing, and there it is under kFadedTrail once the clip has not changed for kFadeFrames (two
// thirds of a second at default decay, which leaves 0.13 of it).
constexpr int kTrailReach = 8;
constexpr float kQuietTrail = 0.02f;
constexpr int kFadeFrames = 20;
constexpr float kFadedTrail = 0.2f;

// One field texel's share of the clip: the pixels under it, grown by `margin` texels on every side.
struct Block {
    uint32_t x0, x1, y0, y1; // pixel bounds, ends excluded
};

Block Under(const FieldDump& field, const ClipHistory& clip, uint32_t tx, uint32_t ty, int margin) {
    const auto from = [](int64_t texel, uint32_t texels, uint32_t pixels) {
        return static_cast<uint32_t>(std::clamp<int64_t>(texel * pixels / texels, 0, pixels));
    };
    Block block{from(int64_t(tx) - margin, field.width, clip.width),
                from(int64_t(tx) + 1 + margin, field.width, clip.width),
                from(int64_t(ty) - margin, field.height, clip.height),
                from(int64_t(ty) + 1 + margin, field.height, clip.height)};
    // A field finer than the clip still covers at least the pixel it sits in.
    block.x1 = std::max(block.x1, std::min(block.x0 + 1, clip.width));
    block.y1 = std::max(block.y1, std::min(block.y0 + 1, clip.height));
    return block;
}

struct Range {
    int low = 255, high = 0;
};

// The least and the largest of a per-pixel value over a block.
template <typename Value> Range Over(const Block& block, uint32_t width, Value value) {
    Range range;
    for (uint32_t y = block.y0; y < block.y1; ++y)
        for (uint32_t x = block.x0; x < block.x1; ++x) {
            const int v = value(size_t(y) * width + x);
            range.low = std::min(range.low, v);
            range.high = std::max(range.high, v);
        }
    return range;
}

int Gap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
    return LargestGap(&a[pixel * 4], &b[pixel * 4]);
}

// The block's mean luma, 0 … 1.
double MeanLuma(const std::vector<uint8_t>& rgba, const Block& block, uint32_t width) {
    double sum = 0.0;
    for (uint32_t y = block.y0; y < block.y1; ++y)
        for (uint32_t x = block.x0; x < block.x1; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    return sum / (255.0 * double((block.x1 - block.x0) * (block.y1 - block.y0)));
}

float Channel(const FieldDump& field, uint32_t tx, uint32_t ty, int channel) {
    return HalfToFloat(field.halves[(size_t(ty) * field.width + tx) * 4 + channel]);
}

// Texels of one kind, and how many of them hold a value they should not.
struct Tally {
    int texels = 0, wrong = 0;
    float worst = 0.0f;
    void Add(bool isWrong, float value) {
        ++texels;
        wrong += isWrong ? 1 : 0;
        worst = isWrong ? std::max(worst, value) : worst;
    }
    std::string Describe(const char* kind) const {
        return std::to_string(wrong) + " of " + std::to_string(texels) + " " + kind;
    }
};

} // namespace

void TrackChanges(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now,
                  std::vector<uint8_t>& framesSinceChange) {
    framesSinceChange.resize(now.size() / 4, kNeverChanged);
    for (size_t pixel = 0; pixel < framesSinceChange.size(); ++pixel) {
        uint8_t& since = framesSinceChange[pixel];
        if (Gap(before, now, pixel) > kClipNoise)
            since = 0;
        else if (since < kNeverChanged - 1)
            ++since;
    }
}

void ExpectFinite(const FieldDump& field, const std::string& name) {
    int notFinite = 0;
    for (uint16_t half : field.halves)
        notFinite += std::isfinite(HalfToFloat(half)) ? 0 : 1;
    EXPECT_EQ(notFinite, 0) << name << ": values that are not finite numbers";
}

void ExpectMaskCoversTheSubject(const FieldDump& mask, const ClipHistory& clip, const std::string& name) {
    const auto subject = [&clip](size_t pixel) { return int(clip.subject[pixel]); };
    Tally subjectTexels, rest;
    for (uint32_t ty = 0; ty < mask.height; ++ty)
        for (uint32_t tx = 0; tx < mask.width; ++tx) {
            // Only where the matte is even around the texel, so its edges and the mask's lag behind a
            // moving subject are left out.
            const Range around = Over(Under(mask, clip, tx, ty, 1), clip.width, subject);
            if (around.low != around.high)
                continue;
            const float gap = std::fabs(Channel(mask, tx, ty, 0) - float(around.low) / 255.0f);
            (around.low == 255 ? subjectTexels : rest).Add(gap > kMaskTolerance, gap);
        }
    std::printf("%s: %s, %s\n", name.c_str(), subjectTexels.Describe("subject texels off").c_str(),
                rest.Describe("texels beside the subject off").c_str());
    EXPECT_GT(subjectTexels.texels, 0) << name << ": the clip shows no subject";
    EXPECT_EQ(subjectTexels.wrong, 0) << name << ": the mask does not cover the subject, by up to "
                                      << subjectTexels.worst << "; " << subjectTexels.Describe("texels");
    EXPECT_EQ(rest.wrong, 0) << name << ": the mask is not the matte's coverage beside the subject, by up to "
                             << rest.worst << "; " << rest.Describe("texels");
}

void ExpectMotionWhereThePictureChanged(const FieldDump& motion, const ClipHistory& clip,
                                        const std::string& name) {
    const auto change = [&](size_t pixel) { return Gap(clip.now, clip.before, pixel); };
    const auto since = [&](size_t pixel) { return int(clip.framesSinceChange[pixel]); };
    Tally unchanged, changed, quiet, faded;
    for (uint32_t ty = 0; ty < motion.height; ++ty)
        for (uint32_t tx = 0; tx < motion.width; ++tx) {
            const float trail = Channel(motion, tx, ty, 0), raw = Channel(motion, tx, ty, 1);
            const Block under = Under(motion, clip, tx, ty, 0);
            if (std::fabs(MeanLuma(clip.now, under, clip.width) - MeanLuma(clip.before, under, clip.width)) >
                kLargeChange)
                changed.Add(std::min(raw, trail) < 0.9f, 1.0f - std::min(raw, trail));
            if (Over(Under(motion, clip, tx, ty, 1), clip.width, change).high <= kClipNoise)
                unchanged.Add(raw != 0.0f, raw);
            const int sinceNear = Over(Under(motion, clip, tx, ty, kTrailReach), clip.width, since).low;
            if (sinceNear == kNeverChanged)
                quiet.Add(trail > kQuietTrail, trail);
            else if (sinceNear >= kFadeFrames)
                faded.Add(trail > kFadedTrail, trail);
        }
    std::printf("%s: %s, %s, %s, %s\n", name.c_str(), unchanged.Describe("unchanged texels lit").c_str(),
                changed.Describe("changed texels dark").c_str(), quiet.Describe("quiet trails lit").c_str(),
                faded.Describe("trails not faded").c_str());
    EXPECT_EQ(unchanged.wrong, 0) << name << ": motion where the picture did not change, up to "
                                  << unchanged.worst << "; " << unchanged.Describe("texels");
    EXPECT_LE(changed.wrong, kDarkShareAllowed * changed.texels)
        << name << ": no motion where the picture changed a lot; " << changed.Describe("texels");
    EXPECT_GT(quiet.texels, 0) << name << ": the clip changed everywhere";
    EXPECT_EQ(quiet.wrong, 0) << name << ": a trail far from any change of the clip, up to " << quiet.worst
                              << "; " << quiet.Describe("texels");
    EXPECT_EQ(faded.wrong, 0) << name << ": a trail where the clip stopped changing " << kFadeFrames
                              << " frames ago, up to " << faded.worst << "; " << faded.Describe("texels");
}

} // namespace kftest

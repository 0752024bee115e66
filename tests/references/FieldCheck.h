// What the mask and motion fields show of their clip, whatever their record says: the mask covers the
// subject and nothing where the picture is empty; the motion field is zero where the picture did not change
// and lit where it changed a lot, and its trail fades far from any motion. Every recorded field passes this
// too, so a record made from a broken build cannot become the measure of the fields.
#pragma once

#include "FieldDump.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

// The clip as the fields saw it (RGBA8, GL row order): the frame they were made from, the one before, how
// many frames ago each pixel last changed (kNeverChanged if it never did), and how much of each pixel is
// the subject (0 … 255).
struct ClipHistory {
    const std::vector<uint8_t>& now;
    const std::vector<uint8_t>& before;
    const std::vector<uint8_t>& framesSinceChange;
    const std::vector<uint8_t>& subject;
    uint32_t width, height;
};

constexpr uint8_t kNeverChanged = 255;
// Moves `framesSinceChange` on by the step from frame `before` to `now` (empty: the clip's first frame).
void TrackChanges(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now,
                  std::vector<uint8_t>& framesSinceChange);

// Adds a failure where a field holds a value that is not a finite number.
void ExpectFinite(const FieldDump& field, const std::string& name);
void ExpectMaskCoversTheSubject(const FieldDump& mask, const ClipHistory& clip, const std::string& name);
void ExpectMotionWhereThePictureChanged(const FieldDump& motion, const ClipHistory& clip,
                                        const std::string& name);

} // namespace kftest

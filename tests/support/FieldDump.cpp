/*
 * Carries a framebuffer's four-channel 16-bit floats to a PNG and back, and measures how far two
 * such dumps differ. The raw bits are kept from reading to comparing: the PNG holds them as bytes,
 * and they become floats only inside CompareFields. There, distances are expressed in steps of the
 * 16-bit format, so that rounding noise can be told from a real change.
 */
#include "FieldDump.h"

#include <kfhost/Png.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace kftest {
namespace {

// One step of the 16-bit float format at the magnitude of `value`.
double HalfStep(float value) {
    const double magnitude = std::fabs(static_cast<double>(value));
    // Below 2^-14 the format is subnormal and its spacing is fixed at 2^-24. This branch also
    // keeps zero away from log2.
    if (magnitude < std::ldexp(1.0, -14))
        return std::ldexp(1.0, -24);
    // With 10 mantissa bits, 1.0 gives 2^-10 and 3.0, whose exponent is 1, gives 2^-9.
    return std::ldexp(1.0, static_cast<int>(std::floor(std::log2(magnitude))) - 10);
}

} // namespace

// Needs a current GL context. Row 0 is the framebuffer's bottom row, and the caller's read binding
// is put back afterwards.
FieldDump ReadField(uint32_t framebuffer, uint32_t width, uint32_t height) {
    FieldDump field{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height * 4)};
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_HALF_FLOAT,
                 field.halves.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return field;
}

// Stacks the high bytes above the low bytes in a picture twice as tall: 1.0, stored as 0x3C00,
// puts 0x3C in the upper half and 0x00 at the same place in the lower.
bool WriteFieldPng(const std::string& path, const FieldDump& field) {
    const size_t values = field.halves.size();
    std::vector<uint8_t> planes(values * 2);
    for (size_t i = 0; i < values; ++i) {
        planes[i] = static_cast<uint8_t>(field.halves[i] >> 8);
        planes[values + i] = static_cast<uint8_t>(field.halves[i] & 0xFF);
    }
    return kfhost::writePng(path, field.width, field.height * 2, planes, false);
}

// Leaves field untouched when the picture can't be read.
bool ReadFieldPng(const std::string& path, FieldDump& field, std::string& error) {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> planes;
    if (!kfhost::readPng(path, width, height, planes, false, &error))
        return false;
    field.width = width;
    field.height = height / 2;
    const size_t values = static_cast<size_t>(width) * field.height * 4;
    field.halves.resize(values);
    for (size_t i = 0; i < values; ++i)
        field.halves[i] = static_cast<uint16_t>(planes[i] << 8 | planes[values + i]);
    return true;
}

// Exponent 0 covers zero and subnormals, 31 infinity and NaN. Otherwise the hidden bit is added as
// 1024: 0xC200 has exponent 16 and mantissa 512, so 1536 * 2^-9 = 3, negated to -3.
float HalfToFloat(uint16_t half) {
    const int sign = half >> 15, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    double magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(mantissa + 1024, exponent - 25);
    return static_cast<float>(sign ? -magnitude : magnitude);
}

// Both dumps must have the same size, since the reference's dimensions index both; FieldMoved
// checks this first.
FieldDifference CompareFields(const FieldDump& reference, const FieldDump& now) {
    FieldDifference difference;
    const size_t texels = static_cast<size_t>(reference.width) * reference.height;
    for (int channel = 0; channel < 4; ++channel) {
        float largest = 0.0f;
        for (size_t texel = 0; texel < texels; ++texel)
            largest = std::max(largest, std::fabs(HalfToFloat(reference.halves[texel * 4 + channel])));
        // One step serves the whole channel, taken at its largest reference magnitude. In a
        // channel reaching 3.0, a move of 0.001 is about half a step, however small the value that
        // moved. An all-zero channel still gets 2^-24, so the division below is sound.
        const double step = HalfStep(largest);
        for (size_t texel = 0; texel < texels; ++texel) {
            const float r = HalfToFloat(reference.halves[texel * 4 + channel]);
            const float n = HalfToFloat(now.halves[texel * 4 + channel]);
            const double gap = std::fabs(static_cast<double>(n) - r);
            if (!(gap == 0.0))
                difference.largestSteps = std::max(difference.largestSteps, gap / step);
            // A NaN gap fails this comparison and so counts as beyond, though it leaves
            // largestSteps as it was.
            if (gap <= std::max(1e-4 * std::fabs(r), kStorageSteps * step))
                continue;
            ++difference.valuesBeyond;
            // Keeps the first in channel order, then texel order; texel 130 of a field 64 wide
            // reads "2,2".
            if (difference.firstBeyond.empty())
                difference.firstBeyond = std::to_string(texel % reference.width) + "," +
                                         std::to_string(texel / reference.width) + " channel " +
                                         std::to_string(channel) + ": reference " + std::to_string(r) +
                                         ", now " + std::to_string(n);
        }
    }
    // Compares bits, not values: 0 against -0 marks the texel as differing although its gap is
    // zero.
    for (size_t value = 0; value < reference.halves.size(); value += 4)
        difference.texelsDiffering +=
            std::equal(&reference.halves[value], &reference.halves[value] + 4, &now.halves[value]) ? 0 : 1;
    return difference;
}

} // namespace kftest

/*
 * Fills the preview's clip in one pass: it decodes frames up to a memory limit, gives each its
 * sound levels, then keeps the same sound as a WAV file in memory. The steps run in that order
 * because the levels are measured at the frames' times and the WAV's length follows from the last
 * frame.
 */
#include "preview/PreviewClip.h"

#include <algorithm>
#include <cmath>

#include "common/Failure.h"
#include "common/Interruption.h"
#include "sound-in/SoundAnalysis.h"
#include "sound-in/SoundReader.h"

namespace filaro {

void PreviewClip::read(const RenderPlan& plan, FrameSource& source) {
    // Four bytes a pixel, widened before multiplying so that the product is not cut to 32 bits. At
    // 640x360 a frame takes 921600 bytes, so 2330 frames fit under kMaxBytes.
    const size_t frameBytes = size_t(plan.size.width) * plan.size.height * 4;
    for (int64_t n = 0; !interrupted(); ++n) {
        if ((frames_.size() + 1) * frameBytes > kMaxBytes) {
            cut_ = true;
            break;
        }
        Frame f;
        f.index = n;
        if (!source.next(plan, f))
            break;
        frames_.push_back(std::move(f));
    }
    // next() answers false both at the end and on a failure; only the error text tells them apart.
    if (!source.error().empty())
        fail(kExitInput, source.error());
    if (frames_.empty())
        fail(kExitInput, "the input holds no frame");
    measureSound(plan);
}

// In frame order, from the first frame, as a render measures them: the levels follow the sound smoothed
// from its start.
void PreviewClip::measureSound(const RenderPlan& plan) {
    if (!plan.sound.given())
        return;
    SoundAnalysis sound;
    if (!sound.open(plan.sound, plan.fps, plan.smoothing, interrupted))
        fail(kExitInput, sound.error());
    for (Frame& f : frames_)
        if (!sound.measure(f.seconds, f.sound))
            fail(kExitInput, sound.error());
    keepSound(plan);
}

namespace {

// Lowest byte first, whatever the machine's own order: 0x1234 in two bytes becomes 0x34, 0x12.
void appendLittleEndian(std::string& to, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to.push_back(char((value >> (8 * i)) & 0xFF));
}

std::string wavFile(const std::vector<float>& samples, uint32_t rate) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    appendLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    appendLittleEndian(wav, 16, 4);
    appendLittleEndian(wav, 1, 2); // PCM
    appendLittleEndian(wav, 1, 2); // one channel
    appendLittleEndian(wav, rate, 4);
    appendLittleEndian(wav, rate * 2, 4);
    appendLittleEndian(wav, 2, 2);
    appendLittleEndian(wav, 16, 2);
    wav += "data";
    appendLittleEndian(wav, dataBytes, 4);
    // Clamping keeps loud samples from wrapping round: 1.5 becomes 32767, and -1 becomes -32767,
    // stored as 0x01, 0x80.
    for (float s : samples)
        appendLittleEndian(wav, uint32_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))), 2);
    return wav;
}

} // namespace

// The sound the levels were measured on, lined up with the first frame as the reader lines it up.
void PreviewClip::keepSound(const RenderPlan& plan) {
    SoundReader reader;
    // Leaves wav_ empty, so hasSound() answers false.
    if (!reader.open(plan.sound, interrupted) || !reader.hasSound())
        return;
    std::vector<float> samples;
    // Adds the time the last frame is shown: at 25 frames a second, one starting at 9.96 s gives
    // about 10 s. read() has already refused a clip without frames, so back() is valid.
    const double seconds = frames_.back().seconds + 1 / plan.fps;
    if (!reader.read(size_t(seconds * SoundReader::kRate), samples))
        fail(kExitInput, reader.error());
    wav_ = wavFile(samples, SoundReader::kRate);
}

} // namespace filaro

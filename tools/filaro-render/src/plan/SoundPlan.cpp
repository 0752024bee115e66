/*
 * Settles where the plan's sound comes from, and opens it only when an animated parameter follows
 * it, the tempo is to be read from it, or --audio named a file. planSound() stores the chosen
 * source in the plan first, so a source that nothing follows is still there for later stages. Each
 * failure goes to fail(), with an exit code that separates unreadable input from a request the
 * clip cannot meet.
 */
#include "plan/SoundPlan.h"

#include <cmath>
#include <cstdio>

#include "common/Failure.h"
#include "pictures-in/DemoClip.h"
#include "pictures-in/VideoInput.h"
#include "sound-in/SoundBeats.h"
#include "sound-in/SoundReader.h"

namespace filaro {
namespace {

// Needs the planned length: lengthSeconds() is not a number until planInput() has set the total.
// The sample count is rounded up so that the sound covers the last frame's end.
SoundSource demoSound(const RenderPlan& plan) {
    SoundSource s;
    s.sampleRate = SoundReader::kRate;
    s.sampleCount = int64_t(std::ceil(plan.lengthSeconds() * s.sampleRate));
    s.synthesize = [rate = s.sampleRate](int64_t first, size_t count, float* to) {
        DemoClip::sound(first, count, rate, to);
    };
    return s;
}

// The --audio file from its own start, else the input's sound lined up with its first frame, else the
// demo clip's; an image sequence has none, nor has an input that can be read only once (a pipe).
SoundSource soundOf(const RenderPlan& plan, const VideoInput* video) {
    SoundSource s;
    if (!plan.audioPath.empty())
        s.path = plan.audioPath;
    else if (plan.demo())
        s = demoSound(plan);
    else if (!plan.isSequence() && !plan.inputReadsOnce) {
        s.path = plan.input;
        // `video` is null only for the demo clip, which the branch above has already taken.
        s.videoStart = video->startSeconds();
    }
    return s;
}

// What the missing sound was wanted for, for the message.
std::string soundWantedBy(const RenderPlan& plan) {
    for (const auto& a : plan.animated)
        if (a.expression->usesSound())
            return "to drive " + a.name;
    return "to take the tempo from";
}

std::string noSoundMessage(const RenderPlan& plan, const VideoInput* video) {
    // The pipe is blamed only when it does carry sound; a silent one gets the general message
    // below.
    if (plan.inputReadsOnce && video && video->hasAudio())
        return "the input is a pipe, which can be read only once, so its sound was left out and there is "
               "none " +
               soundWantedBy(plan) + "; give the sound as a file with --audio FILE";
    return "the clip has no sound " + soundWantedBy(plan) + "; give --audio FILE";
}

void takeTempo(RenderPlan& plan, SoundReader& reader) {
    const std::optional<BeatGrid> beats = findBeats(reader, plan.tempoRange);
    // Checked before the missing beats, so that a failed read ends as an input error and not as a
    // sound without a beat.
    if (!reader.error().empty())
        fail(kExitInput, reader.error());
    if (!beats)
        fail(kExitUsage,
             "--bpm auto: no steady beat found in the sound of " + plan.sound.name() + "; give --bpm N");
    plan.beats = *beats;
    if (!plan.quiet)
        std::printf("Tempo of the sound: %.2f BPM, the first beat at %.3f s\n", double(beats->bpm),
                    beats->firstBeat);
}

} // namespace

void planSound(RenderPlan& plan, const VideoInput* video) {
    plan.sound = soundOf(plan, video);
    if (!plan.soundDrives() && !plan.bpmFromSound && plan.audioPath.empty())
        return;
    if (!plan.sound.given())
        fail(kExitUsage, noSoundMessage(plan, video));
    SoundReader reader;
    if (!reader.open(plan.sound))
        fail(kExitInput, reader.error());
    // A silent --audio file is the input's fault (exit code 3); a silent clip that something
    // follows is the request's (exit code 2).
    if (!reader.hasSound() && !plan.audioPath.empty())
        fail(kExitInput, "cannot read the sound of " + plan.sound.name() + ": it holds no sound");
    if (!reader.hasSound())
        fail(kExitUsage, "the clip has no sound " + soundWantedBy(plan) + "; give --audio FILE");
    if (plan.bpmFromSound)
        takeTempo(plan, reader);
}

} // namespace filaro

#include "run/FramePipeline.h"

#include <cstdlib>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Failure.h"
#include "common/Interruption.h"
#include "common/Paths.h"
#include "frames/Pipeline.h"
#include "kfhost/GLHelpers.h"

namespace filaro {
namespace {

// A stage's failure ends the render with `exitCode`, unless the render was interrupted: a read that gave up
// waiting then is no failure. An exception that escaped a stage fails the render itself.
void failIfStageFailed(const Worker& stage, int exitCode) {
    if (stage.crashed())
        fail(kExitRender, stage.error());
    if (!stage.error().empty() && !interrupted())
        fail(exitCode, stage.error());
}

#ifdef FILARO_RENDER_TEST_HOOKS
// The tests' build of the renderer throws in a stage at a frame, as FILARO_RENDER_THROW=stage:frame asks.
void throwForTest(const char* stage, int64_t frame) {
    const std::string where = std::string(stage) + ":" + std::to_string(frame);
    if (const char* asked = std::getenv("FILARO_RENDER_THROW"); asked && where == asked)
        throw std::runtime_error("thrown for a test in the " + std::string(stage) + " at frame " +
                                 std::to_string(frame));
}
#else
void throwForTest(const char*, int64_t) {}
#endif

// How a rendered frame travels from the GL thread to the encoder, chosen once for the render. Stills need
// the RGBA picture on the encoding thread, which then converts it for the encoder itself. Without stills
// the GL thread converts each frame straight from the read-back buffer: no copy of the RGBA picture, and
// the encoding thread is left to the encoder.
class FrameHandOff {
public:
    FrameHandOff(const RenderPlan& plan, VideoOutput& video)
        : video_(video), asEncoderPicture_(plan.wantVideo() && plan.stillsDir.empty()) {}

    // Whether the GL thread is done with the input picture once it is uploaded; otherwise the read-back
    // refills the same buffer.
    bool inputFreeAfterUpload() const { return asEncoderPicture_; }

    // On the GL thread: the oldest read-back into the frame.
    bool take(kfhost::PixelReadback& readback, Frame& f) {
        if (!asEncoderPicture_)
            return readback.take(f.pixels);
        return readback.take([&](const uint8_t* rgba, size_t) { f.encoderPicture = video_.convert(rgba); });
    }

    // On the encoding thread: the frame's picture in the encoder's format.
    EncoderPicture encoderPicture(Frame& f) {
        return asEncoderPicture_ ? std::move(f.encoderPicture) : video_.convert(f.pixels.data());
    }

private:
    VideoOutput& video_;
    const bool asEncoderPicture_;
};

// The texture the input pictures are uploaded into, as deep as they are.
kfhost::Texture inputTexture(const RenderPlan& plan) {
    const Size& size = plan.size;
    return plan.inputBits() > 8 ? kfhost::createTextureRGBA16(size.width, size.height, nullptr)
                                : kfhost::createTextureRGBA8(size.width, size.height, nullptr);
}

class FramePipeline {
public:
    explicit FramePipeline(const RenderStages& stages);
    RenderedFrames run();

private:
    std::string decodeAll();
    std::string encodeAll();
    std::string deliver(Frame& f);
    void recycle(std::vector<uint8_t>& buffer);
    void drawAll(Worker& encoder);
    void animate(const Frame& in);
    void draw(Frame& in, Worker& encoder);
    void sendOldestRead(Worker& encoder);
    void stopWithEncoderFailure(Worker& encoder);

    const RenderStages& s_;
    const RenderPlan& plan_;
    FrameHandOff handOff_;
    // The sound's levels, measured with the decoding, when a parameter follows them.
    SoundAnalysis sound_;
    const bool measureSound_;
    kfhost::Texture inputTex_;
    kfhost::PixelReadback readback_;
    // Decoding runs ahead of the GL thread and encoding behind it, each by a few frames at most.
    Channel<Frame> decoded_{3}, rendered_{3};
    // Picture buffers go back to the decoder as soon as their contents are used, already of their size: a
    // page touched for the first time costs far more than writing it (tens of times on a virtual machine).
    Channel<std::vector<uint8_t>> spareInputs_{8};
    // Frames whose read-back is under way, oldest first; the oldest goes to the encoder once both
    // read-back buffers are in use, so the CPU never waits for the frame just drawn.
    std::deque<Frame> reading_;
    RenderedFrames result_;
};

FramePipeline::FramePipeline(const RenderStages& stages)
    : s_(stages), plan_(stages.plan), handOff_(stages.plan, stages.video), measureSound_(plan_.soundDrives()),
      inputTex_(inputTexture(plan_)),
      readback_(plan_.size.width, plan_.size.height, uint32_t(plan_.frameBits)) {
    if (!inputTex_.valid() || !readback_.valid())
        fail(kExitRender, "cannot create the input texture and read-back buffers");
    if (measureSound_ && !sound_.open(plan_.sound, plan_.fps, plan_.smoothing, interrupted))
        fail(kExitInput, sound_.error());
}

void FramePipeline::recycle(std::vector<uint8_t>& buffer) {
    if (!buffer.empty())
        spareInputs_.tryPush(std::move(buffer));
}

std::string FramePipeline::decodeAll() {
    const WakeOnInterruption wake; // from a read waiting on a slow input
    for (int64_t n = 0;; ++n) {
        throwForTest("decoder", n);
        Frame f;
        f.index = n;
        spareInputs_.tryPop(f.pixels);
        if (!s_.source.next(plan_, f))
            break;
        if (measureSound_ && !sound_.measure(f.seconds, f.sound))
            break;
        if (!decoded_.push(std::move(f)))
            return "";
    }
    decoded_.close();
    return s_.source.error().empty() ? sound_.error() : s_.source.error();
}

// What becomes of a rendered frame: "" or the failure message.
std::string FramePipeline::deliver(Frame& f) {
    if (plan_.wantVideo() && !s_.video.write(handOff_.encoderPicture(f), f.seconds))
        return s_.video.error();
    return s_.stills.write(f);
}

std::string FramePipeline::encodeAll() {
    const WakeOnInterruption wake; // from reading the input's sound
    Frame f;
    while (rendered_.pop(f)) {
        throwForTest("encoder", f.index);
        std::string e = deliver(f);
        if (!e.empty()) {
            rendered_.cancel();
            return e;
        }
        recycle(f.pixels);
        f.encoderPicture.reset(); // its memory goes back to the encoder's pool
    }
    return "";
}

// The encoder cancels its channel when it fails; once interrupted, the frames it has no room for are not
// needed.
void FramePipeline::stopWithEncoderFailure(Worker& encoder) {
    decoded_.cancel();
    encoder.join();
    s_.progress.finish();
    failIfStageFailed(encoder, kExitOutput);
}

void FramePipeline::sendOldestRead(Worker& encoder) {
    Frame f = std::move(reading_.front());
    reading_.pop_front();
    if (!handOff_.take(readback_, f))
        fail(kExitRender, "frame " + std::to_string(f.index) + ": reading the picture back failed");
    if (!rendered_.push(std::move(f)))
        stopWithEncoderFailure(encoder);
}

void FramePipeline::animate(const Frame& in) {
    const std::string refused = s_.jobs.animate(s_.animation, in);
    if (refused.empty())
        return;
    s_.progress.finish();
    fail(kExitRender, refused);
}

void FramePipeline::draw(Frame& in, Worker& encoder) {
    const int64_t index = in.index;
    const double seconds = in.seconds;
    animate(in);
    kfhost::updateTexture(inputTex_, in.pixels.data());
    if (handOff_.inputFreeAfterUpload())
        recycle(in.pixels);
    if (!s_.jobs.drawFrame(inputTex_, seconds, plan_.beats)) {
        s_.progress.finish();
        fail(kExitRender, "frame " + std::to_string(index) +
                              ": the plug-in failed to process the frame (plugMain code 17)");
    }
    if (plan_.mainJob() && (plan_.wantVideo() || plan_.isStill(index))) {
        readback_.queue(s_.jobs.main().fb.fbo);
        reading_.push_back(std::move(in));
        if (readback_.pending() == 2)
            sendOldestRead(encoder);
    }
    s_.sheet.capture(index, s_.jobs);
    ++result_.done;
    result_.lastSeconds = seconds;
    s_.progress.update(result_.done);
}

void FramePipeline::drawAll(Worker& encoder) {
    Frame in;
    while (!interrupted() && decoded_.pop(in))
        draw(in, encoder);
    while (!interrupted() && !reading_.empty())
        sendOldestRead(encoder);
}

RenderedFrames FramePipeline::run() {
    Worker decoder([this] { return decodeAll(); }, [this] { decoded_.cancel(); });
    Worker encoder([this] { return encodeAll(); }, [this] { rendered_.cancel(); });
    // Leaving early on a failure stops the decoder; the encoder still delivers the frames it was handed
    // (stills are complete files), then ends.
    struct StopStages {
        Channel<Frame>& decoded;
        Channel<Frame>& rendered;
        ~StopStages() {
            decoded.cancel();
            rendered.close();
        }
    } stopStages{decoded_, rendered_};
    drawAll(encoder);
    decoded_.cancel();
    decoder.join();
    s_.progress.finish();
    failIfStageFailed(decoder, kExitInput);
    rendered_.close();
    encoder.join();
    failIfStageFailed(encoder, kExitOutput);
    s_.jobs.deinstantiate();
    return result_;
}

} // namespace

namespace {

// Sound that cannot be read, decoded or converted is the input's fault, and the render can do without it.
[[noreturn]] void failWithAudio(const AudioTracks& audio) {
    fail(kExitInput, audio.error() + "; add --no-audio to render the video without its sound");
}

// This FFmpeg's Matroska writer keeps no rotation: players show such a video as it is stored.
void warnOfLostRotation(const RenderPlan& plan, const VideoTags& tags) {
    if (!tags.displayMatrix.empty() && extensionOf(plan.output) == "mkv")
        std::fprintf(stderr, "filaro-render: a .mkv file cannot keep the input's rotation with this FFmpeg; "
                             "players will show the picture unrotated (.mp4 and .mov keep it)\n");
}

// Subtitles go only where they can be copied: into a container that takes their codec, from the input
// whose sound is read.
void warnOfLeftOutSubtitles(const RenderPlan& plan, const VideoInput* input, bool subtitlesAlong,
                            const AudioTracks& audio) {
    if (!input || !input->hasSubtitles() || (subtitlesAlong && audio.subtitlesLeftOut().empty()))
        return;
    const std::string why = subtitlesAlong ? "a ." + extensionOf(plan.output) + " file cannot hold " +
                                                 audio.subtitlesLeftOut() + " subtitles"
                            : plan.inputReadsOnce
                                ? "the input is a pipe, which can be read only once"
                                : "they are read with the input's sound, which --audio replaces";
    std::fprintf(stderr, "filaro-render: the input's subtitles are left out of the video: %s\n", why.c_str());
}

} // namespace

void openVideo(const RenderPlan& plan, const FrameSource& source, AudioTracks& audio, VideoOutput& video) {
    const VideoInput* input = source.video();
    if (!plan.wantVideo())
        return;
    // The input's subtitles are read with its sound, from the same file, also when its sound is left out.
    const bool subtitlesAlong = input && input->hasSubtitles() && plan.sound.path == plan.input;
    if ((plan.withAudio || subtitlesAlong) &&
        !audio.open(plan.sound, {plan.withAudio, subtitlesAlong}, interrupted))
        failWithAudio(audio);
    if (plan.frameBits > 8)
        video.takeDeepFrames();
    const Size& size = plan.size;
    const VideoTags tags = input ? input->tags(plan.keepTimeStamps) : VideoTags{};
    warnOfLostRotation(plan, tags);
    if (!video.open(plan.output, plan.codec, size.width, size.height, plan.fps, plan.crf, tags,
                    audio.empty() ? nullptr : &audio)) {
        if (!audio.error().empty())
            failWithAudio(audio);
        const std::string e = video.error();
        fail(e.rfind("cannot write", 0) == 0 ? kExitOutput : kExitUsage, e);
    }
    if (!audio.conversions().empty() && !plan.quiet)
        std::fprintf(stderr, "filaro-render: a .%s file cannot hold the sound of %s as it is: %s\n",
                     extensionOf(plan.output).c_str(), plan.sound.name().c_str(),
                     audio.conversions().c_str());
    warnOfLeftOutSubtitles(plan, input, subtitlesAlong, audio);
}

RenderedFrames renderFrames(const RenderStages& stages) {
    return FramePipeline(stages).run();
}

} // namespace filaro

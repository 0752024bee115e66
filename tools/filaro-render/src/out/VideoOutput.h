// Encodes rendered frames into a video file (FFmpeg). Writes into a hidden temporary file beside the target
// and renames it only when the container is finished, so no half-written file ever carries the real name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/VideoTags.h"
#include "out/EncoderPictures.h"
#include "plan/Codecs.h"

struct AVCodec;
struct AVFrame;
struct AVOutputFormat;

namespace filaro {

class AudioTracks;

class VideoOutput {
public:
    VideoOutput();
    ~VideoOutput(); // abandons (removes the temporary file) unless finish() succeeded
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Before open(): frames come at 16 bits a value, and the codecs that can store more than 8 bits keep
    // them (PNG and FFV1 at 16; ProRes at 10 either way; H.264 stays 8-bit 4:2:0, which every player
    // plays).
    void takeDeepFrames() { deep_ = true; }

    // Checks that the container takes the codec, opens the encoder and the temporary file. The stream
    // keeps the tags' colour, rotation and clock (a constant fps without a clock). Audio tracks, when
    // given, are written along with the frames.
    bool open(const std::string& path, Codec codec, uint32_t width, uint32_t height, double fps, int crf,
              const VideoTags& tags = {}, AudioTracks* audio = nullptr);
    // A rendered picture in the encoder's own pixel format. rgba: width*height*4 values, rows bottom-up as GL
    // reads them, premultiplied; alpha codecs store straight colour, the others show the picture over
    // black. Null when out of memory. Any one thread may convert, but never two at once: the GL thread
    // when it hands pictures straight to the encoder, the encoding thread when it needs the RGBA too.
    EncoderPicture convert(const uint8_t* rgba);
    // Encodes a picture convert() made, shown `seconds` after the first frame.
    bool write(const EncoderPicture& picture, double seconds);
    // Flushes the encoder, writes the audio up to endSeconds and the trailer, renames the temporary file to
    // the target.
    bool finish(double endSeconds);
    // Removes the temporary file (no-op after finish()).
    void abandon();

    const std::string& error() const { return error_; }
    const std::string& temporaryPath() const { return tempPath_; }
    int64_t framesWritten() const { return frames_; }

private:
    // The steps of open(), each false with error_ set.
    const AVCodec* findEncoder(const AVOutputFormat& format, uint32_t width, uint32_t height);
    bool openEncoder(const AVCodec& encoder, uint32_t width, uint32_t height, double fps, int crf,
                     const VideoTags& tags);
    bool writeHeader();
    bool prepareConversion();
    bool accepting() const; // the header is written and the file not yet finished
    bool submit(AVFrame& frame, double seconds);
    bool encode(AVFrame* frame); // null: flush

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string path_, tempPath_, error_;
    Codec codec_ = Codec::H264;
    AudioTracks* audio_ = nullptr;
    int64_t frames_ = 0;
    int64_t lastPts_ = -1;
    bool finished_ = false;
    bool deep_ = false;
};

// Hidden temporary name in the target's folder: "dir/.name.partial-<pid>".
std::string temporaryPathFor(const std::string& path);

} // namespace filaro

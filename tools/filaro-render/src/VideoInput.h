// Decodes a video file or an image sequence (FFmpeg) into premultiplied RGBA8 frames at the render size,
// picking for each host time the source frame showing at that time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StopCheck.h"
#include "VideoTags.h"

namespace filaro {

class VideoInput {
public:
    VideoInput();
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    // Opens the file; sequenceFps > 0 sets the rate of an image sequence (a path with a %d pattern or a
    // single picture). Reads that wait on the input give up when `stop` says so. False with error() set on
    // failure.
    bool open(const std::string& path, double sequenceFps, StopCheck stop = nullptr);
    const std::string& error() const { return error_; }

    uint32_t width() const;
    uint32_t height() const;
    double fps() const;             // the stream's frame rate (sequenceFps for sequences)
    double durationSeconds() const; // 0 when unknown
    int64_t frameCountHint() const; // 0 when unknown
    bool hasAlpha() const;
    bool isStill() const;            // a single picture (held for every frame)
    std::string description() const; // "mpeg4 768x576 10 fps"

    // Fills rgba (premultiplied, rows top-down, width*height*4) with the source frame
    // showing at `seconds` after the first frame, scaled to width x height. False at the end of the input
    // (rgba untouched) or on a decoding error (error() set).
    bool frameAt(double seconds, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);
    // The next source frame whatever its time, converted as by frameAt; `seconds` is its time after the
    // first frame. False at the end of the input or on a decoding error (error() set).
    bool nextFrame(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba, double& seconds);
    bool ended() const { return ended_; }
    // Frames come out as the GL thread uploads them: rows bottom-up, converted by swscale's SIMD code,
    // which repeats each chroma sample across its two columns where the exact conversion interpolates:
    // within a level or two of it on smooth pictures, further off along sharp colour edges.
    void convertForGL() { forGL_ = true; }

    // The first frame's time on the file's clock: where the file's other streams line up with frame 0.
    double startSeconds() const;
    // The video stream's colour tags and rotation; with keepTimeStamps its clock too.
    VideoTags tags(bool keepTimeStamps) const;

private:
    bool decodeNext(); // into the look-ahead frame; false at end or on error
    void advance();    // the look-ahead frame becomes the current one
    void convert(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
    bool ended_ = false;
    bool forGL_ = false;
};

} // namespace filaro

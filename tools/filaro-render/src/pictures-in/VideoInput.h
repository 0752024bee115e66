// Decodes a video file or an image sequence (FFmpeg) into premultiplied RGBA frames at the render size,
// picking for each host time the source frame showing at that time. Interlaced video comes out with its
// fields joined, one frame for each frame of the input; pictures stored turned come out upright when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Image.h"
#include "common/StopCheck.h"
#include "common/VideoTags.h"

struct AVFrame;
struct AVPacket;

namespace filaro {

class VideoInput {
public:
    VideoInput();
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    // Before open(): an image sequence starts at this number. Without it the sequence starts at the lowest
    // number in its folder.
    void startSequenceAt(int number) { startNumber_ = number; }
    // Before open(): interlaced video keeps its two fields in each frame. By default they are joined.
    void keepFields() { keepFields_ = true; }
    // Before open(): pictures stored turned (by a quarter, half or three quarter turn, as the stream's
    // display matrix says) come out upright, and tags() no longer carry the turn.
    void turnUpright() { turnUpright_ = true; }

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
    // Its pictures hold more than 8 bits a value (10-bit video, 16-bit PNG).
    bool isDeep() const;
    bool isStill() const;       // a single picture (held for every frame)
    bool deinterlacing() const; // interlaced video whose fields are joined
    int turnedDegrees() const;  // clockwise, by turnUpright(); 0 when the pictures come out as stored
    // How players show the pictures that come out: the turn left to the stream's tag, the pixels' shape.
    ShownShape shown() const;
    // A pipe or other input that can be read only once: nothing else may open it again.
    bool readsOnce() const;
    bool hasAudio() const;
    bool hasSubtitles() const;
    std::string description() const; // "mpeg4 768x576 10 fps"

    // Fills rgba (premultiplied, rows top-down, width*height*4 values of 8 bits, or of 16 in native byte
    // order after convertDeep()) with the source frame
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
    // Frames come out at 16 bits a value, so that deep pictures keep their levels.
    void convertDeep() { deep_ = true; }

    // The first frame's time on the file's clock: where the file's other streams line up with frame 0.
    double startSeconds() const;
    // The video stream's colour tags, pixel shape and rotation; with keepTimeStamps its clock too.
    VideoTags tags(bool keepTimeStamps) const;

private:
    // The steps of open(), each false with error_ set.
    bool openDemuxer(const std::string& path, double sequenceFps);
    bool chooseVideoStream(const std::string& path);
    bool openDecoder(const std::string& path);
    bool decodeNext();                // into the look-ahead frame; false at end or on error
    int receiveFrame(AVFrame* frame); // as avcodec_receive_frame, through the filters when there are any
    void noteFirstKey(const AVPacket& packet); // its time, when it is the first key packet
    bool readPacket(); // the next packet of the video stream to the decoder; false on error
    void stamp();      // the look-ahead frame's time after the first frame
    std::string sequenceGap() const;
    void advance(); // the look-ahead frame becomes the current one
    void convert(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
    bool ended_ = false;
    bool forGL_ = false;
    bool deep_ = false;
    bool keepFields_ = false;
    bool turnUpright_ = false;
    int startNumber_ = -1;
};

} // namespace filaro

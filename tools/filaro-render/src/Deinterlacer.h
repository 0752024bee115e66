// Joins the two fields of interlaced frames into progressive frames with FFmpeg's bwdif filter, one frame
// out for each frame in, so the video keeps its rate and time stamps.
#pragma once

#include <string>

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

extern "C" {
#include <libavutil/rational.h>
}

namespace filaro {

class Deinterlacer {
public:
    Deinterlacer() = default;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // For frames as the decoder makes them, with time stamps in `timeBase`; the decoder's field order says
    // which field comes first. "" or the failure message.
    std::string open(const AVCodecContext& decoder, AVRational timeBase);
    bool isOpen() const { return graph_ != nullptr; }

    // As avcodec_send_frame and avcodec_receive_frame: send a decoded frame (null at the end of the
    // input), then receive until AVERROR(EAGAIN), or AVERROR_EOF once everything has come out.
    int send(AVFrame* frame);
    int receive(AVFrame* frame);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVRational timeBase_{1, 1};
    bool ended_ = false;
};

// Whether the decoder's field order marks the video interlaced.
bool isInterlaced(const AVCodecContext& decoder);

} // namespace filaro

// FFmpeg's filters between the decoder and the conversion: bwdif joins the two fields of interlaced frames
// into progressive frames, one frame out for each frame in, so the video keeps its rate and time stamps;
// transpose and flips turn a picture stored sideways or upside down upright.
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

class PictureFilters {
public:
    PictureFilters() = default;
    ~PictureFilters();
    PictureFilters(const PictureFilters&) = delete;
    PictureFilters& operator=(const PictureFilters&) = delete;

    // For frames as the decoder makes them, with time stamps in `timeBase`: deinterlaced (the decoder's
    // field order says which field comes first) and turned clockwise by `clockwiseDegrees` (0, 90, 180 or
    // 270), as asked. "" or the failure message.
    std::string open(const AVCodecContext& decoder, AVRational timeBase, bool deinterlace,
                     int clockwiseDegrees);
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

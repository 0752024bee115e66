/*
 * Turns a video file, an image sequence or a single picture into RGBA frames through FFmpeg,
 * keeping two decoded frames: the one showing and a look-ahead. open() has to succeed first; it
 * sets up demuxer and decoder and fills the look-ahead. From then on frameAt() moves on until the
 * look-ahead lies past the time asked for, while nextFrame() takes exactly one step. Both finish
 * in convert(), which scales, flips if asked and premultiplies. Nothing seeks, so time only runs
 * forward.
 */
#include "VideoInput.h"
#include "AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace filaro {
struct VideoInput::Impl {
    AVFormatContext* fmt = nullptr;
    // The format context keeps the address of this field for its interrupt callback, so it has to
    // outlive fmt.
    StopCheck stop = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;
    AVPacket* pkt = nullptr;
    AVFrame* cur = nullptr;  // the frame showing now
    AVFrame* next = nullptr; // decoded look-ahead
    // haveCur and haveNext say whether cur and next hold a picture; flushed says the decoder has
    // been told that no more packets follow.
    bool haveCur = false, haveNext = false, flushed = false, eof = false;
    // curT and nextT count seconds from the first frame; startT is that first frame's time on the
    // file's own clock.
    double curT = 0, nextT = 0, startT = 0;
    bool startKnown = false;
    SwsContext* sws = nullptr;
    double fps = 0;
    bool still = false;
    int64_t lastPts = AV_NOPTS_VALUE;
    // Frames received so far, which makes it the index of the frame being timed in decodeNext().
    int64_t decodedCount = 0;

    // Each of these calls accepts a null pointer, so an open() that gave up halfway is cleaned up
    // as well. stop is still alive while the input closes, because members are destroyed after
    // this body.
    ~Impl() {
        sws_freeContext(sws);
        av_frame_free(&cur);
        av_frame_free(&next);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

VideoInput::VideoInput() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
VideoInput::~VideoInput() = default;

bool VideoInput::open(const std::string& path, double sequenceFps, StopCheck stop) {
    av_log_set_level(AV_LOG_ERROR);
    d_->stop = stop;
    // The callback gets the address of the stored copy, not of the parameter, which is gone once
    // open() returns.
    d_->fmt = formatContextStoppedBy(&d_->stop);
    AVDictionary* opts = nullptr;
    const bool pattern = path.find('%') != std::string::npos;
    if (sequenceFps > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", sequenceFps);
        av_dict_set(&opts, "framerate", rate, 0); // used by image demuxers only
    }
    // Null leaves the format to FFmpeg's probing; a pattern names image2 outright, the demuxer
    // that expands it into numbered files.
    const AVInputFormat* forced = pattern ? av_find_input_format("image2") : nullptr;
    int r = avformat_open_input(&d_->fmt, path.c_str(), forced, &opts);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&opts);
    // A failed open has already freed the context and set fmt to null, which the null checks on
    // fmt below rely on.
    if (r < 0) {
        error_ = "cannot open input '" + path + "': " + averr(r);
        return false;
    }
    r = avformat_find_stream_info(d_->fmt, nullptr);
    if (r < 0) {
        error_ = "cannot read input '" + path + "': " + averr(r);
        return false;
    }
    const AVCodec* codec = nullptr;
    d_->stream = av_find_best_stream(d_->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d_->stream < 0 || !codec) {
        error_ = "input '" + path + "' has no video stream that can be decoded";
        return false;
    }
    AVStream* st = d_->fmt->streams[d_->stream];
    d_->dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d_->dec, st->codecpar);
    // Zero lets FFmpeg choose the number of decoding threads.
    d_->dec->thread_count = 0;
    r = avcodec_open2(d_->dec, codec, nullptr);
    if (r < 0) {
        error_ = "cannot decode input '" + path + "': " + averr(r);
        return false;
    }
    if (d_->dec->width <= 0 || d_->dec->height <= 0) {
        error_ = "input '" + path + "' has no picture size";
        return false;
    }
    AVRational rate = av_guess_frame_rate(d_->fmt, st, nullptr);
    d_->fps = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;
    const char* fmtName = d_->fmt->iformat ? d_->fmt->iformat->name : "";
    // Pictures come through image2 or through a demuxer for one picture format, such as png_pipe.
    const bool imageDemuxer = std::strstr(fmtName, "image2") || std::strstr(fmtName, "_pipe");
    if (imageDemuxer && sequenceFps > 0)
        d_->fps = sequenceFps;
    // The frame times and tolerances below divide by fps, so an unknown rate must not stay at
    // zero.
    if (d_->fps <= 0)
        d_->fps = 25;
    d_->still = imageDemuxer && !pattern;
    d_->pkt = av_packet_alloc();
    d_->cur = av_frame_alloc();
    d_->next = av_frame_alloc();
    // Prime: the first frame must exist.
    if (!decodeNext()) {
        // decodeNext() leaves error_ empty when the input merely ended, so a more exact decoding
        // or reading error is kept here.
        if (error_.empty())
            error_ = "input '" + path + "' holds no video frames";
        return false;
    }
    return true;
}

uint32_t VideoInput::width() const {
    return d_->dec ? uint32_t(d_->dec->width) : 0;
}
uint32_t VideoInput::height() const {
    return d_->dec ? uint32_t(d_->dec->height) : 0;
}
double VideoInput::fps() const {
    return d_->fps;
}
bool VideoInput::isStill() const {
    return d_->still;
}

// The stream's own duration wins over the container's, which counts in units of 1/AV_TIME_BASE
// second. A stream duration of 900000 with a time base of 1/90000 gives 10 seconds.
double VideoInput::durationSeconds() const {
    if (!d_->fmt)
        return 0;
    AVStream* st = d_->fmt->streams[d_->stream];
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        return double(st->duration) * av_q2d(st->time_base);
    if (d_->fmt->duration > 0 && d_->fmt->duration != AV_NOPTS_VALUE)
        return double(d_->fmt->duration) / AV_TIME_BASE;
    return 0;
}

int64_t VideoInput::frameCountHint() const {
    if (!d_->fmt)
        return 0;
    if (d_->still)
        return 1;
    AVStream* st = d_->fmt->streams[d_->stream];
    if (st->nb_frames > 0)
        return st->nb_frames;
    // An estimate for containers that store no count: 10.01 s at 29.97 fps is 299.9997, rounded to
    // 300.
    const double dur = durationSeconds();
    return dur > 0 ? int64_t(std::llround(dur * d_->fps)) : 0;
}

bool VideoInput::hasAlpha() const {
    if (!d_->dec)
        return false;
    // The answer comes from the pixel format alone: a picture in a format with alpha counts even
    // if every pixel is opaque.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(d_->dec->pix_fmt);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

std::string VideoInput::description() const {
    if (!d_->dec)
        return "";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %dx%d %.4g fps%s", d_->dec->codec ? d_->dec->codec->name : "?",
                  d_->dec->width, d_->dec->height, d_->fps, hasAlpha() ? " with alpha" : "");
    return buf;
}

// Asks the decoder for a frame and, while it has none, feeds it one more packet and asks again.
// False with error_ still empty means the input ended; callers tell the two cases apart by that.
bool VideoInput::decodeNext() {
    Impl& d = *d_;
    while (true) {
        int r = avcodec_receive_frame(d.dec, d.next);
        if (r == 0) {
            int64_t pts = d.next->best_effort_timestamp;
            AVStream* st = d.fmt->streams[d.stream];
            double t;
            if (pts == AV_NOPTS_VALUE) {
                t = double(d.decodedCount) / d.fps;
            } else {
                t = double(pts) * av_q2d(st->time_base);
            }
            // The first frame defines time zero: with a timestamp of 3600 at 1/90000, startT
            // becomes 0.04 and nextT 0.
            if (!d.startKnown) {
                d.startT = t;
                d.startKnown = true;
            }
            d.nextT = t - d.startT;
            // Image sequences without timing: one frame per 1/fps.
            if (std::strstr(d.fmt->iformat->name, "image2") || pts == AV_NOPTS_VALUE)
                d.nextT = double(d.decodedCount) / d.fps;
            // Counted only after the times above are set, so the first frame has index 0 and the
            // third, at 25 fps, falls at 2 / 25 = 0.08 s.
            ++d.decodedCount;
            d.haveNext = true;
            return true;
        }
        if (r == AVERROR_EOF) {
            d.eof = true;
            d.haveNext = false;
            return false;
        }
        // EAGAIN only means that the decoder wants another packet; other codes end the decoding.
        if (r != AVERROR(EAGAIN)) {
            error_ = "cannot decode input: " + averr(r);
            d.haveNext = false;
            return false;
        }
        // With the end already announced there is no packet left to feed, so asking for more input
        // counts as the end.
        if (d.flushed) {
            d.eof = true;
            return false;
        }
        r = av_read_frame(d.fmt, d.pkt);
        if (r == AVERROR_EOF) {
            // A null packet starts draining: frames the decoder held back for reordering or
            // threading still come out before it reports the end.
            avcodec_send_packet(d.dec, nullptr);
            d.flushed = true;
            continue;
        }
        if (r < 0) {
            error_ = "cannot read input: " + averr(r);
            return false;
        }
        if (d.pkt->stream_index == d.stream) {
            r = avcodec_send_packet(d.dec, d.pkt);
            // A packet refused as invalid data is passed over, and the loop goes on with the next
            // one.
            if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
                av_packet_unref(d.pkt);
                error_ = "cannot decode input: " + averr(r);
                return false;
            }
        }
        // av_read_frame hands over a reference with each packet, so packets of other streams are
        // released here too.
        av_packet_unref(d.pkt);
    }
}

// Source frames whose time has passed are decoded and dropped, and a repeated time converts the
// same frame again. Times should not decrease: an earlier one still gets the current frame. At 25
// fps the tolerance is 0.01 s, so asking for 0.04 takes a frame stamped up to 0.05.
bool VideoInput::frameAt(double seconds, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) {
    Impl& d = *d_;
    if (!d.dec)
        return false;
    // Tolerance of a quarter frame so rounding never skips a frame.
    const double eps = 0.25 / d.fps;
    // Move every decoded frame whose time has come into `cur`.
    while (d.haveNext && d.nextT <= seconds + eps) {
        advance();
        if (!error_.empty())
            return false;
    }
    // No frame has come due yet, as when `seconds` lies before the first frame.
    if (!d.haveCur)
        return false;
    // The input has ended when nothing follows and the current frame's display time is over.
    if (!d.haveNext && !d.still && seconds >= d.curT + 1.0 / d.fps - eps) {
        // At 25 fps a last frame at 0.36 s is held until 0.36 + 0.04 - 0.01 = 0.39 s. A still has
        // no such limit.
        ended_ = true;
        return false;
    }
    convert(width, height, rgba);
    return true;
}

// Needs a filled look-ahead. The swap exchanges pointers only, and the old current frame becomes
// the one the decoder fills next. haveNext is cleared first because some exits of decodeNext()
// leave it as it was; the outcome is read from haveNext and error_, not from the return value.
void VideoInput::advance() {
    Impl& d = *d_;
    std::swap(d.cur, d.next);
    d.curT = d.nextT;
    d.haveCur = true;
    d.haveNext = false;
    decodeNext();
}

bool VideoInput::nextFrame(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba, double& seconds) {
    Impl& d = *d_;
    // An error met while looking ahead surfaces here, one call later, so the good frame before it
    // is still delivered.
    if (!d.dec || !d.haveNext || !error_.empty()) {
        ended_ = error_.empty();
        return false;
    }
    advance();
    seconds = d.curT;
    convert(width, height, rgba);
    return true;
}

double VideoInput::startSeconds() const {
    return d_->startT;
}

VideoTags VideoInput::tags(bool keepTimeStamps) const {
    VideoTags t;
    if (!d_->fmt)
        return t;
    const AVStream* st = d_->fmt->streams[d_->stream];
    const AVCodecParameters* par = st->codecpar;
    t.colorPrimaries = par->color_primaries;
    t.colorTransfer = par->color_trc;
    t.colorSpace = par->color_space;
    t.colorRange = par->color_range;
    size_t size = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size))
        t.displayMatrix.assign(matrix, matrix + size);
    // decodeNext() times image2 frames by their count, not by the stream's clock, so that clock is
    // not passed on.
    if (keepTimeStamps && !std::strstr(d_->fmt->iformat->name, "image2")) {
        t.timeBaseNum = st->time_base.num;
        t.timeBaseDen = st->time_base.den;
    }
    return t;
}

namespace {

// YUV sources convert with their own matrix and range where the frame names them (swscale otherwise
// assumes Rec. 601 and the pixel format's usual range).
void setSourceColour(SwsContext* sws, const AVFrame* f) {
    // The context's present settings are read first, so that whatever the frame does not name goes
    // back unchanged.
    int *inverse = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) < 0)
        return; // an RGB source: nothing to choose
    if (f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RGB)
        inverse = const_cast<int*>(sws_getCoefficients(f->colorspace));
    // AVCOL_RANGE_JPEG is the full range, 0 to 255 in eight bits; swscale takes 1 for full and 0
    // for limited.
    if (f->color_range != AVCOL_RANGE_UNSPECIFIED)
        srcRange = f->color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(sws, inverse, srcRange, table, dstRange, brightness, contrast, saturation);
}

} // namespace

void VideoInput::convert(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) {
    Impl& d = *d_;
    AVFrame* f = d.cur;
    // The context is reused while sizes, formats and flags stay the same and rebuilt when one
    // changes, so a stream that changes its picture size midway still comes out at the size asked
    // for.
    d.sws = sws_getCachedContext(d.sws, f->width, f->height, AVPixelFormat(f->format), int(width),
                                 int(height), AV_PIX_FMT_RGBA,
                                 forGL_ ? kDecodeConversionFlags : kDecodeConversionFlags | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
    setSourceColour(d.sws, f);
    rgba.resize(size_t(width) * height * 4);
    // GL rows start at the bottom: the conversion then writes the top row last.
    const int rowBytes = int(width) * 4;
    // A negative stride flips the picture without a second pass. With 4 x 3 pixels a row is 16
    // bytes: writing starts at byte 32 and steps back, so the bottom row lands at byte 0.
    uint8_t* dst[4] = {rgba.data() + (forGL_ ? size_t(rowBytes) * (height - 1) : 0), nullptr, nullptr,
                       nullptr};
    int stride[4] = {forGL_ ? -rowBytes : rowBytes, 0, 0, 0};
    sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, stride);
    // Files store straight colour; the plug-in takes premultiplied input.
    if (hasAlpha()) {
        // Adding 127 rounds to the nearest value: colour 200 at alpha 128 becomes (25600 + 127) /
        // 255 = 100. Alpha itself stays as it is.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const unsigned a = rgba[i + 3];
            if (a == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                rgba[i + c] = uint8_t((rgba[i + c] * a + 127) / 255);
        }
    } else if (f->format == AV_PIX_FMT_BGR4_BYTE) {
        // swscale writes opaque alpha for every source without alpha but this one.
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    }
}

} // namespace filaro

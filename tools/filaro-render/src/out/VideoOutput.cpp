/*
 * Drives FFmpeg from rendered pixels to a finished file. open() picks the container from the
 * target's name, opens the encoder, adds the audio streams, writes the header, which must know
 * every stream, and readies the pixel conversion. Each picture then goes through convert() and
 * write(), which stamps it, lets the audio catch up and passes the encoder's packets to the muxer.
 * finish() drains what the encoder still holds and renames the temporary file, while abandon()
 * deletes it. A step that fails returns false or null and leaves its message in error_.
 */
#include "out/VideoOutput.h"
#include "common/AvError.h"
#include "out/AudioTracks.h"
#include "out/EncoderPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace filaro {
// For out/clip.mp4 and process 123 this gives out/.clip.mp4.partial-123. Staying in the target's
// folder keeps the final rename within one file system, and the process id keeps two running
// renders from sharing a temporary file.
std::string temporaryPathFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".partial-" + std::to_string(getpid());
}

namespace {

// Whether players take the codec in the container. MP4 lists PNG among its codecs, but players do not.
bool holds(const AVOutputFormat& format, AVCodecID codec) {
    // The query answers 1 for yes, 0 for no and a negative value when the muxer cannot tell; only
    // a clear yes counts.
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) == 1 &&
           !(codec == AV_CODEC_ID_PNG && std::strcmp(format.name, "mp4") == 0);
}

// The output names the renderer offers whose container takes this codec, as "a, b or c".
std::string containersHolding(AVCodecID codec) {
    std::vector<std::string> fitting;
    for (const char* extension : {".mp4", ".mov", ".mkv"}) {
        const AVOutputFormat* format = av_guess_format(nullptr, extension, nullptr);
        if (format && holds(*format, codec))
            fitting.push_back(extension);
    }
    std::string list;
    for (size_t i = 0; i < fitting.size(); ++i)
        list += (i == 0 ? "" : i + 1 == fitting.size() ? " or " : ", ") + fitting[i];
    return list;
}

// "an mp4", "a mov", "a matroska".
std::string withArticle(const char* name) {
    const bool vowelSound = std::strchr("aeiou", name[0]) || std::strncmp(name, "mp", 2) == 0;
    return (vowelSound ? "an " : "a ") + std::string(name);
}

// The input's colour tags where it has them; Rec. 709 (limited range for YUV) where it has none. Matrices
// swscale cannot convert to fall back to Rec. 709 too, so the tags always say what the pixels hold; RGB
// pictures say full-range RGB.
void tagColour(AVCodecContext& enc, const VideoTags& tags) {
    // Reads pix_fmt, so chooseFormat() has to run first, and the encoder must not be open yet,
    // since it takes these fields when it opens.
    const bool yuv = isYuv(enc.pix_fmt);
    enc.color_primaries = tags.colorPrimaries != AVCOL_PRI_UNSPECIFIED ? AVColorPrimaries(tags.colorPrimaries)
                                                                       : AVCOL_PRI_BT709;
    enc.color_trc = tags.colorTransfer != AVCOL_TRC_UNSPECIFIED
                        ? AVColorTransferCharacteristic(tags.colorTransfer)
                        : AVCOL_TRC_BT709;
    if (!yuv) {
        enc.colorspace = AVCOL_SPC_RGB;
        enc.color_range = AVCOL_RANGE_JPEG;
        return;
    }
    switch (tags.colorSpace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
        enc.colorspace = AVColorSpace(tags.colorSpace);
        break;
    default:
        enc.colorspace = AVCOL_SPC_BT709;
    }
    // ProRes cannot say full range: its decoders read every stream as limited, so it is always written so.
    const bool fullRange = tags.colorRange == AVCOL_RANGE_JPEG && enc.codec_id != AV_CODEC_ID_PRORES;
    enc.color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

// The encoder's pixel format and settings for each codec, for frames of 8 bits a value or deeper.
void chooseFormat(Codec codec, bool deep, int crf, AVCodecContext& enc, AVDictionary** opts) {
    switch (codec) {
    case Codec::H264:
        enc.pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame at least every 60 frames, two seconds at 30 fps, bounds how much a player
        // has to decode to seek.
        enc.gop_size = 60;
        av_dict_set(opts, "preset", "fast", 0);
        av_dict_set_int(opts, "crf", crf, 0);
        break;
    case Codec::ProRes4444:
        enc.pix_fmt = AV_PIX_FMT_YUVA444P10LE;
        av_dict_set(opts, "profile", "4444", 0);
        break;
    case Codec::Png:
        // PNG stores 16-bit samples high byte first, hence the big-endian layout.
        enc.pix_fmt = deep ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGBA;
        break;
    case Codec::Ffv1:
        enc.pix_fmt = deep ? AV_PIX_FMT_GBRAP16LE : AV_PIX_FMT_BGRA;
        break;
    }
}

} // namespace

struct VideoOutput::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* st = nullptr;
    AVPacket* pkt = nullptr;
    EncoderPictures pictures;
    bool headerWritten = false;

    // Can run more than once: the FFmpeg calls that take a pointer's address also clear it, and
    // fmt is cleared by hand. The pictures go first because they hold a pointer to the encoder. st
    // belongs to fmt and goes with it.
    void close() {
        pictures.release();
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
        if (fmt) {
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
        }
    }
    ~Impl() { close(); }
};

VideoOutput::VideoOutput() : d_(std::make_unique<Impl>()) {}

VideoOutput::~VideoOutput() {
    if (!finished_)
        abandon();
}

bool VideoOutput::open(const std::string& path, Codec codec, uint32_t width, uint32_t height, double fps,
                       int crf, const VideoTags& tags, AudioTracks* audio) {
    limitFFmpegLog();
    path_ = path;
    codec_ = codec;
    tempPath_ = temporaryPathFor(path);
    // Guessed from the target's name and passed on explicitly below, because the temporary name
    // ends in .partial- and a number, which tells FFmpeg nothing.
    const AVOutputFormat* ofmt = av_guess_format(nullptr, path.c_str(), nullptr);
    if (!ofmt) {
        error_ = "cannot tell the container from the output name '" + path + "'; use .mp4, .mov or .mkv";
        return false;
    }
    const AVCodec* encoder = findEncoder(*ofmt, width, height);
    if (!encoder)
        return false;
    const int r = avformat_alloc_output_context2(&d_->fmt, ofmt, nullptr, tempPath_.c_str());
    if (r < 0 || !d_->fmt) {
        error_ = "cannot set up the output: " + averr(r);
        return false;
    }
    if (!openEncoder(*encoder, width, height, fps, crf, tags))
        return false;
    audio_ = audio;
    if (audio_ && !audio_->addStreams(d_->fmt)) {
        error_ = audio_->error();
        return false;
    }
    return writeHeader() && prepareConversion();
}

const AVCodec* VideoOutput::findEncoder(const AVOutputFormat& ofmt, uint32_t width, uint32_t height) {
    // Asked for by name, so that the options set in chooseFormat() meet the encoder they are meant
    // for.
    const char* encName = codec_ == Codec::H264         ? "libx264"
                          : codec_ == Codec::ProRes4444 ? "prores_ks"
                          : codec_ == Codec::Png        ? "png"
                                                        : "ffv1";
    const AVCodec* enc = avcodec_find_encoder_by_name(encName);
    if (!enc) {
        error_ = std::string("this FFmpeg has no ") + encName + " encoder";
        return nullptr;
    }
    if (!holds(ofmt, enc->id)) {
        error_ = withArticle(ofmt.name) + " file cannot hold " + codecName(codec_) + " video; use " +
                 containersHolding(enc->id);
        return nullptr;
    }
    // 4:2:0 stores one chroma sample for each 2x2 block of pixels, so both sides have to divide by
    // two.
    if (codec_ == Codec::H264 && ((width & 1) || (height & 1))) {
        error_ = "H.264 needs an even width and height, got " + std::to_string(width) + "x" +
                 std::to_string(height) + "; choose an even --size or another --codec";
        return nullptr;
    }
    return enc;
}

bool VideoOutput::openEncoder(const AVCodec& encoder, uint32_t width, uint32_t height, double fps, int crf,
                              const VideoTags& tags) {
    Impl& d = *d_;
    d.st = avformat_new_stream(d.fmt, nullptr);
    d.enc = avcodec_alloc_context3(&encoder);
    d.enc->width = int(width);
    d.enc->height = int(height);
    // Rate as a rational: exact for whole and NTSC-style rates.
    AVRational rate = av_d2q(fps, 1000000);
    // An input clock is kept as it is; without one a tick is one frame. 29.97002997 fps becomes
    // 30000/1001, and its inverse 1001/30000 is the clock.
    d.enc->time_base = tags.timeBaseDen > 0 ? AVRational{tags.timeBaseNum, tags.timeBaseDen} : av_inv_q(rate);
    d.enc->framerate = rate;
    d.enc->sample_aspect_ratio = AVRational{tags.sampleAspectNum, tags.sampleAspectDen};
    d.enc->field_order = AVFieldOrder(tags.fieldOrder);
    d.enc->thread_count = 0;
    AVDictionary* opts = nullptr;
    chooseFormat(codec_, deep_, crf, *d.enc, &opts);
    // Set before the encoder opens: such containers want the codec's setup data once in the header
    // and not in the packets.
    if (d.fmt->oformat->flags & AVFMT_GLOBALHEADER)
        d.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    tagColour(*d.enc, tags);
    const int r = avcodec_open2(d.enc, &encoder, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        error_ = std::string("cannot open the ") + codecName(codec_) + " encoder: " + averr(r);
        return false;
    }
    // Copied after opening, when the encoder has filled in its setup data.
    avcodec_parameters_from_context(d.st->codecpar, d.enc);
    d.st->time_base = d.enc->time_base;
    d.st->avg_frame_rate = rate;
    d.st->sample_aspect_ratio = d.enc->sample_aspect_ratio; // containers store it apart from the codec
    if (!tags.displayMatrix.empty()) {
        uint8_t* matrix = av_stream_new_side_data(d.st, AV_PKT_DATA_DISPLAYMATRIX, tags.displayMatrix.size());
        if (matrix)
            std::memcpy(matrix, tags.displayMatrix.data(), tags.displayMatrix.size());
    }
    return true;
}

bool VideoOutput::writeHeader() {
    Impl& d = *d_;
    int r = avio_open(&d.fmt->pb, tempPath_.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        error_ = "cannot write '" + path_ + "': " + averr(r);
        return false;
    }
    AVDictionary* mux = nullptr;
    const char* container = d.fmt->oformat->name;
    // faststart moves the index ahead of the media data when the trailer is written, so playback
    // can begin before the whole file has arrived. The option belongs to these two muxers.
    if (std::strcmp(container, "mp4") == 0 || std::strcmp(container, "mov") == 0)
        av_dict_set(&mux, "movflags", "+faststart", 0);
    r = avformat_write_header(d.fmt, &mux);
    av_dict_free(&mux);
    if (r < 0) {
        error_ = "cannot write '" + path_ + "': " + averr(r);
        abandon();
        return false;
    }
    // From here accepting() lets pictures in and finish() may write a trailer, which needs a
    // header before it.
    d.headerWritten = true;
    return true;
}

// The packet to encode into, and the pictures convert() makes.
bool VideoOutput::prepareConversion() {
    d_->pkt = av_packet_alloc();
    if (!d_->pictures.prepare(*d_->enc, deep_, codecKeepsAlpha(codec_))) {
        error_ = "cannot set up the pixel conversion";
        abandon();
        return false;
    }
    return true;
}

bool VideoOutput::encode(AVFrame* frame) {
    Impl& d = *d_;
    // A null frame starts the flush. Each successful call drains the encoder until it asks for
    // more input, which leaves it room for the next frame.
    int r = avcodec_send_frame(d.enc, frame);
    if (r < 0 && r != AVERROR_EOF) {
        error_ = "encoding failed: " + averr(r);
        return false;
    }
    while (true) {
        r = avcodec_receive_packet(d.enc, d.pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            error_ = "encoding failed: " + averr(r);
            return false;
        }
        // The muxer may have changed the stream's clock while writing the header. Time 10 at 1/25
        // becomes 5120 at 1/12800.
        av_packet_rescale_ts(d.pkt, d.enc->time_base, d.st->time_base);
        d.pkt->stream_index = d.st->index;
        // Takes over the packet's data and leaves the packet blank, so the same one can be filled
        // again.
        r = av_interleaved_write_frame(d.fmt, d.pkt);
        if (r < 0) {
            error_ = "cannot write '" + path_ + "': " + averr(r);
            return false;
        }
    }
}

bool VideoOutput::accepting() const {
    return d_->headerWritten && !finished_;
}

EncoderPicture VideoOutput::convert(const uint8_t* rgba) {
    return d_->pictures.make(rgba);
}

bool VideoOutput::write(const EncoderPicture& picture, double seconds) {
    if (!picture) {
        error_ = "out of memory for the encoder frame";
        return false;
    }
    return accepting() && submit(*picture, seconds);
}

bool VideoOutput::submit(AVFrame& frame, double seconds) {
    Impl& d = *d_;
    // Time stamps never repeat or go back, whatever rounding to the stream's clock does.
    lastPts_ = std::max(lastPts_ + 1, int64_t(std::llround(seconds / av_q2d(d.enc->time_base))));
    // At a clock of 1/25, 0.04 s gives 1; a next picture at 0.05 s rounds to 1 as well and is
    // moved to 2. lastPts_ starts at -1, so the first stamp can be 0.
    frame.pts = lastPts_;
    // Audio up to this moment goes in first, which keeps the tracks close together in the file.
    if (audio_ && !audio_->writeUntil(seconds)) {
        error_ = audio_->error();
        return false;
    }
    if (!encode(&frame))
        return false;
    ++frames_;
    return true;
}

bool VideoOutput::finish(double endSeconds) {
    Impl& d = *d_;
    if (finished_)
        return true;
    if (!d.headerWritten)
        return false;
    // encode() sets error_ itself, while an audio failure leaves its message in the audio object;
    // hence the check for an empty error_ below.
    if (!encode(nullptr) || (audio_ && !audio_->finish(endSeconds))) {
        if (error_.empty())
            error_ = audio_->error();
        abandon();
        return false;
    }
    int r = av_write_trailer(d.fmt);
    if (r < 0) {
        error_ = "cannot finish '" + path_ + "': " + averr(r);
        abandon();
        return false;
    }
    avio_closep(&d.fmt->pb);
    // The encoder and the muxer are let go before the rename, once the trailer is in the file.
    d.close();
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        error_ = "cannot move the finished video to '" + path_ + "': " + std::strerror(errno);
        std::remove(tempPath_.c_str());
        return false;
    }
    // Set last: until then the destructor still abandons the file.
    finished_ = true;
    return true;
}

// Closes the file before deleting it. Without an earlier open() there is no temporary name and
// nothing to delete.
void VideoOutput::abandon() {
    if (finished_)
        return;
    d_->close();
    if (!tempPath_.empty())
        std::remove(tempPath_.c_str());
}

} // namespace filaro

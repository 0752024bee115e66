/*
 * Opens a video, a picture or an image sequence with FFmpeg and hands out its frames as RGBA, by
 * time with frameAt() or one after another with nextFrame(). open() must succeed first; it already
 * decodes one frame ahead. Packets go to the decoder, its frames through the filters where needed
 * and into `next`, where stamp() sets their time; advance() moves `next` to `cur`, and convert()
 * reads `cur`. Reading only goes forward, so an earlier time asked of frameAt() gets the current
 * frame again.
 */
#include "pictures-in/VideoInput.h"
#include "common/AvError.h"
#include "pictures-in/ImageSequence.h"
#include "pictures-in/PictureConversion.h"
#include "pictures-in/PictureFilters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace filaro {
// All FFmpeg state of one input. The destructor also serves an input that failed halfway through
// open(), since each of these free functions accepts null.
struct VideoInput::Impl {
    AVFormatContext* fmt = nullptr;
    // formatContextStoppedBy() is given a pointer to this field, so it sits beside fmt in the
    // heap-allocated Impl, where its address does not change.
    StopCheck stop = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;
    AVPacket* pkt = nullptr;
    AVFrame* cur = nullptr;     // the frame showing now
    AVFrame* next = nullptr;    // decoded look-ahead
    AVFrame* decoded = nullptr; // on its way to the filters
    PictureFilters filters;
    bool deinterlacing = false;
    int turn = 0; // clockwise degrees the filters turn the pictures
    // `flushed` is set once the decoder has been told that no more packets come; from then on its
    // EAGAIN counts as the end.
    bool haveCur = false, haveNext = false, flushed = false, eof = false;
    // Seconds since the first frame, which is itself at 0.
    double curT = 0, nextT = 0;
    double startT = 0; // the first frame's stamp, from which the frames' times count
    bool startKnown = false;
    double startOnClock = 0;         // where the first frame lies on the file's clock
    std::optional<double> firstKeyT; // the first key packet's time
    PictureConversion converter;
    double fps = 0;
    bool still = false;
    bool readsOnce = false;
    // Frames stamped so far; divided by fps it gives the time of a frame that has no usable stamp.
    int64_t decodedCount = 0;
    // An image sequence: its pattern, the numbers its folder holds, and how many pictures were read.
    std::string pattern;
    SequenceNumbers numbers;
    int64_t picturesRead = 0;
    std::string readError; // told once the frames before it are out

    // True for image2 and image2pipe, but not for demuxers such as png_pipe, which open() counts
    // as pictures too. Needs an opened fmt.
    bool imageDemuxer() const { return std::strstr(fmt->iformat->name, "image2") != nullptr; }

    ~Impl() {
        av_frame_free(&cur);
        av_frame_free(&next);
        av_frame_free(&decoded);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

namespace {

// Pipes, terminals and sockets hand out their data once.
bool isReadOnce(const std::string& path) {
    // A path that stat() does not find, such as a URL, counts as not read once.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The video stream to decode: never a picture attached to sound (an album cover), which FFmpeg offers as a
// video stream of one frame.
int findVideoStream(AVFormatContext& fmt) {
    // FFmpeg's choice stands unless it is an attached picture; only then is the first ordinary
    // video stream looked for.
    const int best = av_find_best_stream(&fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0 || !(fmt.streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return best;
    for (unsigned i = 0; i < fmt.nb_streams; ++i) {
        const AVStream* st = fmt.streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return AVERROR_STREAM_NOT_FOUND;
}

// How far clockwise the stream's pictures must turn to stand upright, as FFmpeg's own tool reads the
// display matrix: 90, 180 or 270 degrees, and 0 for any other angle, which is kept as a tag instead.
int storedTurn(const AVStream& st) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(&st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // FFmpeg gives the angle counterclockwise, hence the minus sign.
    double degrees = -av_display_rotation_get(matrix);
    // Brings the angle into -0.9 up to 359.1, so that one just short of a full turn lands near 0:
    // -90 becomes 270, and 359.5 becomes -0.5. A matrix without a valid rotation gives NaN, which
    // fails each comparison below and ends as 0.
    degrees -= 360.0 * std::floor(degrees / 360.0 + 0.9 / 360.0);
    for (int turn : {90, 180, 270})
        if (std::fabs(degrees - turn) < 1.0)
            return turn;
    return 0;
}

bool quarterTurned(int degrees) {
    return degrees == 90 || degrees == 270;
}

bool hasStreamOf(const AVFormatContext* fmt, AVMediaType type) {
    // A null fmt has no streams, so hasAudio() and hasSubtitles() can be asked before open().
    for (unsigned i = 0; fmt && i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == type)
            return true;
    return false;
}

} // namespace

VideoInput::VideoInput() : d_(std::make_unique<Impl>()) {}
VideoInput::~VideoInput() = default;

// The steps depend on each other: the stream is chosen from the demuxer's list, and the decoder
// and filters are set up from that stream. False leaves the reason in error_.
bool VideoInput::open(const std::string& path, double sequenceFps, StopCheck stop) {
    limitFFmpegLog();
    d_->stop = stop;
    d_->fmt = formatContextStoppedBy(&d_->stop);
    if (!openDemuxer(path, sequenceFps) || !chooseVideoStream(path) || !openDecoder(path))
        return false;
    AVStream* st = d_->fmt->streams[d_->stream];
    AVRational rate = av_guess_frame_rate(d_->fmt, st, nullptr);
    d_->fps = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;
    const char* fmtName = d_->fmt->iformat ? d_->fmt->iformat->name : "";
    const bool imageDemuxer = std::strstr(fmtName, "image2") || std::strstr(fmtName, "_pipe");
    // A rate given by the caller wins over the guessed one for pictures only; a video keeps its
    // own.
    if (imageDemuxer && sequenceFps > 0)
        d_->fps = sequenceFps;
    // Frame times and the tolerance in frameAt() divide by fps, so it must not stay 0.
    if (d_->fps <= 0)
        d_->fps = 25;
    // One picture without a pattern is shown for as long as it is asked for; frameAt() never ends
    // it.
    d_->still = imageDemuxer && d_->pattern.empty();
    d_->pkt = av_packet_alloc();
    d_->cur = av_frame_alloc();
    d_->next = av_frame_alloc();
    d_->decoded = av_frame_alloc();
    // Prime: the first frame must exist.
    if (!decodeNext()) {
        // decodeNext() leaves error_ empty when the input simply ended, which before the first
        // frame means there was none.
        if (error_.empty())
            error_ = "input '" + path + "' holds no video frames";
        return false;
    }
    return true;
}

bool VideoInput::openDemuxer(const std::string& path, double sequenceFps) {
    AVDictionary* opts = nullptr;
    if (isSequencePattern(path)) {
        const std::optional<SequenceNumbers> numbers = findSequenceNumbers(path);
        // A negative startNumber_ means that none was given, and the lowest number in the folder
        // is used. With one given, an empty listing is no failure yet: opening the input decides.
        if (startNumber_ < 0 && !numbers) {
            error_ = "no file in the image sequence '" + path + "'";
            return false;
        }
        d_->pattern = path;
        d_->numbers = numbers.value_or(SequenceNumbers{startNumber_, startNumber_});
        av_dict_set_int(&opts, "start_number", startNumber_ >= 0 ? startNumber_ : d_->numbers.first, 0);
    }
    if (sequenceFps > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", sequenceFps);
        av_dict_set(&opts, "framerate", rate, 0); // used by image demuxers only
    }
    // A pattern is always read by image2, whatever its file extension would suggest.
    const AVInputFormat* forced = d_->pattern.empty() ? nullptr : av_find_input_format("image2");
    d_->readsOnce = isReadOnce(path);
    // On failure FFmpeg frees the context and sets fmt to null, which is what the later checks of
    // fmt rely on. The options it did not use stay in opts and are freed here.
    int r = avformat_open_input(&d_->fmt, path.c_str(), forced, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        error_ = "cannot open input '" + path + "': " + averr(r);
        return false;
    }
    r = avformat_find_stream_info(d_->fmt, nullptr);
    if (r < 0) {
        error_ = "cannot read input '" + path + "': " + averr(r);
        return false;
    }
    return true;
}

bool VideoInput::chooseVideoStream(const std::string& path) {
    d_->stream = findVideoStream(*d_->fmt);
    if (d_->stream >= 0)
        return true;
    // A file with sound alone gets a hint on how to pair it with a picture.
    if (hasAudio())
        error_ = "input '" + path +
                 "' has no video stream; for a picture with this sound use -i cover.png --audio '" + path +
                 "' --seconds N";
    else
        error_ = "input '" + path + "' has no video stream";
    return false;
}

bool VideoInput::openDecoder(const std::string& path) {
    AVStream* st = d_->fmt->streams[d_->stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        error_ = "input '" + path + "' has no video stream that can be decoded";
        return false;
    }
    d_->dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d_->dec, st->codecpar);
    // Zero lets FFmpeg choose the number of threads.
    d_->dec->thread_count = 0;
    int r = avcodec_open2(d_->dec, codec, nullptr);
    if (r < 0) {
        error_ = "cannot decode input '" + path + "': " + averr(r);
        return false;
    }
    if (d_->dec->width <= 0 || d_->dec->height <= 0) {
        error_ = "input '" + path + "' has no picture size";
        return false;
    }
    d_->deinterlacing = !keepFields_ && isInterlaced(*d_->dec);
    d_->turn = turnUpright_ ? storedTurn(*st) : 0;
    // The filters need the opened decoder's size, pixel format and field order. The stream's time
    // base goes with them, because stamp() later reads the frames' stamps in it.
    error_ = d_->filters.open(*d_->dec, st->time_base, d_->deinterlacing, d_->turn);
    return error_.empty();
}

// The size after turning: a stored 1920x1080 picture with a turn of 90 is reported as 1080 wide
// and 1920 high.
uint32_t VideoInput::width() const {
    return d_->dec ? uint32_t(quarterTurned(d_->turn) ? d_->dec->height : d_->dec->width) : 0;
}
uint32_t VideoInput::height() const {
    return d_->dec ? uint32_t(quarterTurned(d_->turn) ? d_->dec->width : d_->dec->height) : 0;
}
double VideoInput::fps() const {
    return d_->fps;
}
bool VideoInput::isStill() const {
    return d_->still;
}
bool VideoInput::deinterlacing() const {
    return d_->deinterlacing;
}
int VideoInput::turnedDegrees() const {
    return d_->turn;
}
ShownShape VideoInput::shown() const {
    if (!d_->fmt)
        return {};
    const VideoTags t = tags(false);
    // Only the turn still left to the viewer: stored 90 and turned 90 gives 0, and with turning
    // switched off it stays 90.
    return {storedTurn(*d_->fmt->streams[d_->stream]) - d_->turn, t.sampleAspectNum, t.sampleAspectDen};
}
bool VideoInput::readsOnce() const {
    return d_->readsOnce;
}

bool VideoInput::hasAudio() const {
    return hasStreamOf(d_->fmt, AVMEDIA_TYPE_AUDIO);
}

bool VideoInput::hasSubtitles() const {
    return hasStreamOf(d_->fmt, AVMEDIA_TYPE_SUBTITLE);
}

double VideoInput::durationSeconds() const {
    if (!d_->fmt)
        return 0;
    // The video stream's own length comes first, since the container's may include longer sound.
    // Zero means unknown.
    AVStream* st = d_->fmt->streams[d_->stream];
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        return double(st->duration) * av_q2d(st->time_base);
    if (d_->fmt->duration > 0 && d_->fmt->duration != AV_NOPTS_VALUE)
        return double(d_->fmt->duration) / AV_TIME_BASE;
    return 0;
}

// Takes the container's count if it has one, otherwise length times rate: 4 s at 29.97 fps is
// 119.88, rounded to 120. Zero means unknown.
int64_t VideoInput::frameCountHint() const {
    if (!d_->fmt)
        return 0;
    if (d_->still)
        return 1;
    AVStream* st = d_->fmt->streams[d_->stream];
    if (st->nb_frames > 0)
        return st->nb_frames;
    const double dur = durationSeconds();
    return dur > 0 ? int64_t(std::llround(dur * d_->fps)) : 0;
}

// convert() premultiplies by this answer, which comes from the pixel format and not from the
// pixels.
bool VideoInput::hasAlpha() const {
    if (!d_->dec)
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(d_->dec->pix_fmt);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

bool VideoInput::isDeep() const {
    if (!d_->dec)
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(d_->dec->pix_fmt);
    // Judged by the first component: 10-bit video is deep, 8-bit is not.
    return desc && desc->comp[0].depth > 8;
}

std::string VideoInput::description() const {
    if (!d_->dec)
        return "";
    char buf[160];
    // This is the stored size, before any turn.
    std::snprintf(buf, sizeof buf, "%s %dx%d %.4g fps%s", d_->dec->codec ? d_->dec->codec->name : "?",
                  d_->dec->width, d_->dec->height, d_->fps, hasAlpha() ? " with alpha" : "");
    return buf;
}

// Fills `next`, reading packets until a frame comes out. False means the end or a failure; error_
// tells them apart.
bool VideoInput::decodeNext() {
    Impl& d = *d_;
    while (true) {
        int r = receiveFrame(d.next);
        if (r == 0) {
            stamp();
            d.haveNext = true;
            return true;
        }
        d.haveNext = false;
        if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && d.flushed)) {
            d.eof = true;
            // Empty after a normal end; otherwise the read failure kept back while the decoder
            // drained.
            error_ = d.readError;
            return false;
        }
        if (r != AVERROR(EAGAIN)) {
            error_ = "cannot decode input: " + averr(r);
            return false;
        }
        if (!readPacket())
            return false;
    }
}

// Pulls from the filters first and decodes only when they ask for input. The decoder's own EAGAIN
// goes back to decodeNext(), which reads a packet. At the decoder's end a null frame makes the
// filters release what they hold, and their AVERROR_EOF then ends the input.
int VideoInput::receiveFrame(AVFrame* frame) {
    Impl& d = *d_;
    if (!d.filters.isOpen())
        return avcodec_receive_frame(d.dec, frame);
    while (true) {
        const int fromFilter = d.filters.receive(frame);
        if (fromFilter != AVERROR(EAGAIN))
            return fromFilter;
        const int r = avcodec_receive_frame(d.dec, d.decoded);
        if (r < 0 && r != AVERROR_EOF)
            return r;
        const int sent = d.filters.send(r == 0 ? d.decoded : nullptr);
        if (sent < 0)
            return sent;
    }
}

// Sets nextT for the frame in `next`. Runs once for each frame in output order, as the count
// stands in for missing stamps.
void VideoInput::stamp() {
    Impl& d = *d_;
    const int64_t pts = d.next->best_effort_timestamp;
    const double t = pts == AV_NOPTS_VALUE ? double(d.decodedCount) / d.fps
                                           : double(pts) * av_q2d(d.fmt->streams[d.stream]->time_base);
    if (!d.startKnown) {
        d.startT = t;
        d.startKnown = true;
        // A picture without a time of its own is stamped with the packet read when it came out, which a
        // decoder that reorders pictures reads a frame or more later (AVI holds no presentation times):
        // the first picture is the first key packet's.
        d.startOnClock = d.next->pts == AV_NOPTS_VALUE && d.firstKeyT ? *d.firstKeyT : t;
    }
    // A file whose first frame is stamped 1.40 s gives 0 for it and 0.04 for a frame at 1.44 s.
    d.nextT = t - d.startT;
    // Image sequences without timing: one frame per 1/fps.
    if (d.imageDemuxer() || pts == AV_NOPTS_VALUE)
        d.nextT = double(d.decodedCount) / d.fps;
    // Raised after its use above, so the first frame counts as 0.
    ++d.decodedCount;
}

// True also at the end of the packets, so that decodeNext() goes on to collect the frames still in
// the decoder.
bool VideoInput::readPacket() {
    Impl& d = *d_;
    int r = av_read_frame(d.fmt, d.pkt);
    // A file that cannot be read ends the packets; the frames already sent to the decoder still come out
    // before the failure is told.
    const std::string gap = r < 0 ? sequenceGap() : "";
    // A gap in a sequence can look like a normal end to the reader, so it is checked for on every
    // failed read.
    if (!gap.empty() || (r < 0 && r != AVERROR_EOF))
        d.readError = gap.empty() ? "cannot read input: " + averr(r) : gap;
    if (r < 0) {
        // The null packet starts draining: the decoder gives out the pictures it held back for
        // reordering.
        avcodec_send_packet(d.dec, nullptr);
        d.flushed = true;
        return true;
    }
    // Packets of other streams are dropped. picturesRead counts packets, not decoded frames,
    // because sequenceGap() works out the next file number from it.
    if (d.pkt->stream_index == d.stream) {
        ++d.picturesRead;
        noteFirstKey(*d.pkt);
        r = avcodec_send_packet(d.dec, d.pkt);
        // Data the decoder finds invalid is passed over, so one damaged packet does not end the
        // input.
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
            av_packet_unref(d.pkt);
            error_ = "cannot decode input: " + averr(r);
            return false;
        }
    }
    av_packet_unref(d.pkt);
    return true;
}

// Remembers one time only, from the first key packet that has any; the decoding time serves where
// there is no presentation time.
void VideoInput::noteFirstKey(const AVPacket& packet) {
    Impl& d = *d_;
    const int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (!d.firstKeyT && (packet.flags & AV_PKT_FLAG_KEY) && ts != AV_NOPTS_VALUE)
        d.firstKeyT = double(ts) * av_q2d(d.fmt->streams[d.stream]->time_base);
}

// "" unless the image sequence's next picture is missing while its folder holds later ones.
std::string VideoInput::sequenceGap() const {
    const Impl& d = *d_;
    if (d.pattern.empty())
        return "";
    // With files 1, 2, 3 and 5, three pictures were read when reading stops, so next is 4. It is
    // not above the last number 5 and its file is absent: a gap. After 5 of 5 pictures next is 6,
    // a normal end.
    const int64_t next = (startNumber_ >= 0 ? startNumber_ : d.numbers.first) + d.picturesRead;
    const std::string missing = sequenceFileName(d.pattern, int(next));
    if (next > d.numbers.last || ::access(missing.c_str(), F_OK) == 0)
        return "";
    return "the image sequence '" + d.pattern + "' has a gap: '" + missing +
           "' is missing, and the folder holds pictures up to '" +
           sequenceFileName(d.pattern, d.numbers.last) + "'";
}

// Shows the latest frame whose time has come, repeating or skipping frames to suit the times
// asked. At 25 fps the tolerance is 0.01 s, so the frame at 0.04 is shown from 0.03 on. False
// without ended_ means a failure or no frame yet.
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
    if (!d.haveCur)
        return false;
    // The input has ended when nothing follows and the current frame's display time is over.
    if (!d.haveNext && !d.still && seconds >= d.curT + 1.0 / d.fps - eps) {
        // With 25 fps and the last frame at 3.96 s, the end comes at 3.99 s.
        ended_ = true;
        return false;
    }
    convert(width, height, rgba);
    return true;
}

void VideoInput::advance() {
    Impl& d = *d_;
    // Swapping the pointers avoids copying a picture, and the old `cur` becomes the buffer for the
    // next decode.
    std::swap(d.cur, d.next);
    d.curT = d.nextT;
    d.haveCur = true;
    d.haveNext = false;
    // The result shows in haveNext and error_, which the callers check.
    decodeNext();
}

// Gives every frame once, with its time in `seconds`. A failure met while looking ahead is told on
// the following call, so the frame before it is still delivered.
bool VideoInput::nextFrame(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba, double& seconds) {
    Impl& d = *d_;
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
    // Frame times start at 0; adding this puts them back on the file's clock.
    return d_->startOnClock;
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
    const AVRational sar = av_guess_sample_aspect_ratio(d_->fmt, d_->fmt->streams[d_->stream], nullptr);
    if (sar.num > 0 && sar.den > 0) {
        // A quarter turn makes wide pixels tall.
        t.sampleAspectNum = quarterTurned(d_->turn) ? sar.den : sar.num;
        t.sampleAspectDen = quarterTurned(d_->turn) ? sar.num : sar.den;
    }
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Pictures already turned must not carry the matrix too, or a player would turn them again.
    if (matrix && d_->turn == 0)
        t.displayMatrix.assign(matrix, matrix + size);
    // Joined fields are progressive, so the field order is passed on only when the fields were
    // left as they are.
    if (!d_->deinterlacing && isInterlaced(*d_->dec))
        t.fieldOrder = d_->dec->field_order;
    // Image sequences are timed by fps, so their stream's time base is not passed on.
    if (keepTimeStamps && !d_->imageDemuxer()) {
        t.timeBaseNum = st->time_base.num;
        t.timeBaseDen = st->time_base.den;
    }
    return t;
}

void VideoInput::convert(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) {
    // `cur` must hold a frame. It is left unchanged, so a repeated frame can be converted again,
    // at another size too.
    d_->converter.toRGBA(*d_->cur, {width, height, forGL_, deep_, hasAlpha()}, rgba);
}

} // namespace filaro

/*
 * Runs decoded frames through a three-filter FFmpeg graph: a buffer source, bwdif and a buffer
 * sink. After a successful open, send pushes frames in at the source and receive pulls finished
 * ones out at the sink, with time stamps converted back to the time base given to open. The filter
 * may hold frames back, so a send need not be followed by a frame until the null at the end
 * flushes the rest.
 */
#include "Deinterlacer.h"
#include "AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <cstdio>

namespace filaro {
namespace {

// bwdif's parity names the field shown first.
const char* firstField(AVFieldOrder order) {
    // In the mixed orders the first letter is the field coded first and the second the one
    // displayed first, so TB belongs with bottom first and BT with top first.
    return order == AV_FIELD_BB || order == AV_FIELD_TB ? "bff" : "tff";
}

} // namespace

bool isInterlaced(const AVCodecContext& decoder) {
    // Progressive and unknown field orders both give false.
    const AVFieldOrder order = decoder.field_order;
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

Deinterlacer::~Deinterlacer() {
    // Frees the filters along with the graph, so source_ and sink_ need no release of their own; a
    // null graph is accepted.
    avfilter_graph_free(&graph_);
}

std::string Deinterlacer::open(const AVCodecContext& decoder, AVRational timeBase) {
    timeBase_ = timeBase;
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return "cannot set up the deinterlacer: out of memory";
    graph_->nb_threads = 1; // the decoder's thread already keeps a core busy
    // FFmpeg writes an unknown aspect ratio as 0/1; square pixels stand in for it.
    const AVRational sar =
        decoder.sample_aspect_ratio.num > 0 ? decoder.sample_aspect_ratio : AVRational{1, 1};
    char sourceArgs[160];
    std::snprintf(sourceArgs, sizeof sourceArgs,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", decoder.width,
                  decoder.height, int(decoder.pix_fmt), timeBase.num, timeBase.den, sar.num, sar.den);
    char filterArgs[64];
    // send_frame yields one picture per input frame, and deint=all also treats frames that are not
    // flagged as interlaced.
    std::snprintf(filterArgs, sizeof filterArgs, "mode=send_frame:parity=%s:deint=all",
                  firstField(decoder.field_order));
    AVFilterContext* bwdif = nullptr;
    int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", sourceArgs, nullptr,
                                         graph_);
    // Each step runs only if the ones before it succeeded, so r still holds the first error at the
    // end.
    if (r >= 0)
        r = avfilter_graph_create_filter(&bwdif, avfilter_get_by_name("bwdif"), "bwdif", filterArgs, nullptr,
                                         graph_);
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_);
    if (r >= 0)
        r = avfilter_link(source_, 0, bwdif, 0);
    if (r >= 0)
        r = avfilter_link(bwdif, 0, sink_, 0);
    if (r >= 0)
        r = avfilter_graph_config(graph_, nullptr);
    if (r < 0) {
        // This also sets graph_ to null, so isOpen() is false after a failed open.
        avfilter_graph_free(&graph_);
        return "cannot set up the deinterlacer: " + averr(r);
    }
    return "";
}

int Deinterlacer::send(AVFrame* frame) {
    if (!frame) {
        // Only the first null reaches the filter as the end of the stream; later ones are harmless
        // repeats.
        if (ended_)
            return 0;
        ended_ = true;
        return av_buffersrc_add_frame(source_, nullptr);
    }
    // The filter keeps pts; the decoder's best guess is the time the frame is shown.
    frame->pts = frame->best_effort_timestamp;
    // Takes over the frame's reference and leaves the caller's frame blank, ready to be filled
    // again.
    return av_buffersrc_add_frame(source_, frame);
}

int Deinterlacer::receive(AVFrame* frame) {
    const int r = av_buffersink_get_frame(sink_, frame);
    // With an input base of 1/25 the sink counts in 1/50, so a pts of 6 comes back as 3. A missing
    // pts is kept out, as rescaling would treat its marker as a real time.
    if (r == 0 && frame->pts != AV_NOPTS_VALUE) {
        // bwdif counts in half the input's time steps, ready to send a frame per field.
        frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink_), timeBase_);
        frame->best_effort_timestamp = frame->pts;
    } else if (r == 0) {
        frame->best_effort_timestamp = AV_NOPTS_VALUE;
    }
    return r;
}

} // namespace filaro

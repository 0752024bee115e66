/*
 * Builds an FFmpeg filter graph that deinterlaces and turns decoded frames, and passes frames
 * through it. open() writes the chain as text and links it between a buffer source and a buffer
 * sink; with nothing to do it builds no graph, and the caller then reads the decoder directly.
 * After that send() and receive() alternate, and both need an open graph. Time stamps leave in the
 * time base they came in with.
 */
#include "pictures-in/PictureFilters.h"
#include "common/AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
}

#include <cstdio>

namespace filaro {
namespace {

// bwdif's parity names the field shown first.
const char* firstField(AVFieldOrder order) {
    // TB is coded top field first but displayed bottom field first, so it counts as "bff" along
    // with BB.
    return order == AV_FIELD_BB || order == AV_FIELD_TB ? "bff" : "tff";
}

// The filter chain, as FFmpeg's own tool turns pictures upright.
std::string chain(const AVCodecContext& decoder, bool deinterlace, int clockwiseDegrees) {
    // Deinterlacing comes before turning, because a quarter turn would make the fields' rows into
    // columns. Bottom field first with 90 degrees gives
    // "bwdif=mode=send_frame:parity=bff:deint=all,transpose=clock".
    std::string filters;
    if (deinterlace)
        filters =
            std::string("bwdif=mode=send_frame:parity=") + firstField(decoder.field_order) + ":deint=all";
    const char* turn = clockwiseDegrees == 90    ? "transpose=clock"
                       : clockwiseDegrees == 180 ? "hflip,vflip"
                       : clockwiseDegrees == 270 ? "transpose=cclock"
                                                 : "";
    if (*turn)
        filters += (filters.empty() ? "" : ",") + std::string(turn);
    return filters;
}

// Links source -> the chain -> sink in the graph.
int linkChain(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink,
              const std::string& filters) {
    // The names are seen from the chain: the source's open output feeds its "in", and the sink's
    // open input takes its "out".
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    int r = outputs && inputs ? 0 : AVERROR(ENOMEM);
    if (r == 0) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        r = avfilter_graph_parse_ptr(graph, filters.c_str(), &inputs, &outputs, nullptr);
    }
    // Parsing leaves unlinked ends in these lists, and freeing accepts null, so every path comes
    // through here.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return r;
}

} // namespace

bool isInterlaced(const AVCodecContext& decoder) {
    const AVFieldOrder order = decoder.field_order;
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

PictureFilters::~PictureFilters() {
    avfilter_graph_free(&graph_);
}

std::string PictureFilters::open(const AVCodecContext& decoder, AVRational timeBase, bool deinterlace,
                                 int clockwiseDegrees) {
    const std::string filters = chain(decoder, deinterlace, clockwiseDegrees);
    if (filters.empty())
        return "";
    timeBase_ = timeBase;
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return "cannot set up the picture filters: out of memory";
    graph_->nb_threads = 1; // the decoder's thread already keeps a core busy
    // An unknown pixel shape has a numerator of 0 and is passed on as square.
    const AVRational sar =
        decoder.sample_aspect_ratio.num > 0 ? decoder.sample_aspect_ratio : AVRational{1, 1};
    char sourceArgs[160];
    std::snprintf(sourceArgs, sizeof sourceArgs,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", decoder.width,
                  decoder.height, int(decoder.pix_fmt), timeBase.num, timeBase.den, sar.num, sar.den);
    int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", sourceArgs, nullptr,
                                         graph_);
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_);
    if (r >= 0)
        r = linkChain(graph_, source_, sink_, filters);
    if (r >= 0)
        r = avfilter_graph_config(graph_, nullptr);
    if (r < 0) {
        // This also sets graph_ to null, so isOpen() is false after a failure.
        avfilter_graph_free(&graph_);
        return "cannot set up the picture filters (" + filters + "): " + averr(r);
    }
    return "";
}

int PictureFilters::send(AVFrame* frame) {
    if (!frame) {
        // The caller may report the end again while the filters drain; only the first null reaches
        // the source.
        if (ended_)
            return 0;
        ended_ = true;
        return av_buffersrc_add_frame(source_, nullptr);
    }
    // The filter keeps pts; the decoder's best guess is the time the frame is shown.
    frame->pts = frame->best_effort_timestamp;
    // The source takes over the frame's reference and resets the frame, so the caller can decode
    // into it again.
    return av_buffersrc_add_frame(source_, frame);
}

int PictureFilters::receive(AVFrame* frame) {
    const int r = av_buffersink_get_frame(sink_, frame);
    if (r == 0 && frame->pts != AV_NOPTS_VALUE) {
        // bwdif counts in half the input's time steps, ready to send a frame per field.
        frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink_), timeBase_);
        // VideoInput::stamp() reads this field, not pts. With input steps of 1/25 and a sink
        // counting in 1/50, a pts of 6 becomes 3.
        frame->best_effort_timestamp = frame->pts;
    } else if (r == 0) {
        frame->best_effort_timestamp = AV_NOPTS_VALUE;
    }
    return r;
}

} // namespace filaro

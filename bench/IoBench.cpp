// The renderer's I/O path alone: filaro-render with the pass-through stand-in plug-in against FFmpeg's own
// command-line transcode of the same 1920 x 1080 H.264 clip with the same x264 settings (preset fast,
// CRF 18, 60-frame GOP, threads chosen by x264: the renderer's defaults), run in turn in one process.
// The two alternate three times and each keeps its fastest run, so a burst of load from elsewhere hurts
// both alike; the processor time each spent is reported too, as it hardly depends on that load.
//
//   io_bench [frames [renderer]]   (300 frames by default, made with FFmpeg's lavfi test source; another
//                                  filaro-render build, given, is timed in the same rounds as a third)
//
// A second race takes a 10-bit version of the clip into FFV1, which keeps 16 bits: the renderer carries such
// frames at 16 bits a value from upload to encoder.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kWork = std::string(KF_BENCH_TMP);

struct Run {
    double seconds = 1e30;    // wall-clock time of the fastest run
    double cpuSeconds = 1e30; // processor time (user and system) of the thriftiest run
    bool failed = false;
};

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void runOnce(const std::string& command, Run& best) {
    const double cpuBefore = childCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != 0) {
        std::fprintf(stderr, "io_bench: failed (%d): %s\n", status, command.c_str());
        best.failed = true;
    }
    best.seconds = std::min(best.seconds, took.count());
    best.cpuSeconds = std::min(best.cpuSeconds, childCpuSeconds() - cpuBefore);
}

void report(const char* name, const Run& run, int frames) {
    std::printf("  %-30s %6.2f fps   %6.1f ms of processor time a frame\n", name, frames / run.seconds,
                1000.0 * run.cpuSeconds / frames);
}

// The 1080p test clip of `frames` frames in H.264 with the given pixel format; "" when it cannot be made.
std::string makeClip(const std::string& name, const char* pixelFormat, int frames) {
    const std::string clip = kWork + "/" + name;
    const std::string make = std::string(KF_FFMPEG) +
                             " -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v " +
                             std::to_string(frames) + " -c:v libx264 -preset fast -crf 18 -pix_fmt " +
                             pixelFormat + " '" + clip + "'";
    return std::system(make.c_str()) == 0 ? clip : "";
}

// One job for the renderer and for FFmpeg: the input clip, the output's name and codec options.
struct Job {
    std::string clip, output, ffmpegCodec, rendererCodec;
};

// The renderer against FFmpeg on one job, three alternating rounds; `other`, when given, runs too.
struct Contest {
    Run ffmpeg, render, other;
    bool failed() const { return ffmpeg.failed || render.failed || other.failed; }
};

Contest race(const Job& job, const std::string& other) {
    const std::string ffmpegCommand = std::string(KF_FFMPEG) + " -v error -y -i '" + job.clip + "' " +
                                      job.ffmpegCodec + " '" + kWork + "/ffmpeg." + job.output + "'";
    auto renderCommand = [&](const std::string& renderer) {
        return renderer + " -q -y --plugin '" + KF_PASSTHROUGH_PLUGIN + "' -i '" + job.clip + "' " +
               job.rendererCodec + " -o '" + kWork + "/render." + job.output + "'";
    };
    Contest c;
    for (int round = 0; round < 3; ++round) {
        runOnce(ffmpegCommand, c.ffmpeg);
        runOnce(renderCommand(FILARO_RENDER_EXE), c.render);
        if (!other.empty())
            runOnce(renderCommand(other), c.other);
    }
    return c;
}

void reportContest(const Contest& c, const std::string& other, int frames) {
    report("ffmpeg transcode", c.ffmpeg, frames);
    report("filaro-render, pass-through", c.render, frames);
    std::printf("  renderer / ffmpeg: %.2f of the frame rate, %.2f of the processor time\n",
                c.ffmpeg.seconds / c.render.seconds, c.render.cpuSeconds / c.ffmpeg.cpuSeconds);
    if (!other.empty()) {
        report(other.c_str(), c.other, frames);
        std::printf("  that one / ffmpeg: %.2f of the frame rate, %.2f of the processor time\n",
                    c.ffmpeg.seconds / c.other.seconds, c.other.cpuSeconds / c.ffmpeg.cpuSeconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    if (frames < 1) {
        std::fprintf(stderr, "usage: io_bench [frames [renderer]]\n");
        return 2;
    }
    if (std::system(("mkdir -p '" + kWork + "'").c_str()) != 0)
        return 1;
    const std::string other = argc > 2 ? argv[2] : "";
    const std::string clip = makeClip("in.mp4", "yuv420p", frames);
    const std::string deepClip = makeClip("in10.mp4", "yuv420p10le", frames);
    if (clip.empty() || deepClip.empty())
        return 1;
    const Contest plain =
        race({clip, "mp4", "-c:v libx264 -preset fast -crf 18 -g 60 -pix_fmt yuv420p", ""}, other);
    // The deep path: 16-bit upload, host framebuffer and read-back, into 16-bit FFV1.
    const Contest deep = race({deepClip, "mkv", "-c:v ffv1 -pix_fmt gbrap16le", "--codec ffv1"}, other);
    if (plain.failed() || deep.failed())
        return 1;
    std::printf("I/O path: %d frames 1920x1080 H.264 in and out, x264 preset fast, CRF 18, GOP 60\n", frames);
    reportContest(plain, other, frames);
    std::printf("  (target for the renderer: 0.85 of ffmpeg's frame rate or more)\n");
    std::printf(
        "The same frames from 10-bit H.264 into 16-bit FFV1 (the renderer works at 16 bits a value):\n");
    reportContest(deep, other, frames);
    return 0;
}

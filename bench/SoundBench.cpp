// What following the sound costs a render: the sound analysis of a 1920 x 1080 clip with music-like sound
// (levels and onsets for every frame, and the tempo pass of --bpm auto), timed in this process, against the
// processor time filaro-render spends on the same clip with the pass-through stand-in plug-in, with and
// without a parameter that follows the sound. The pass-through render is the I/O path alone, so the share
// it gives is an upper bound of the share in a render through the effect. Each run is repeated three times
// and the thriftiest kept.
//
//   sound_bench [frames]   (300 frames at 30 fps by default, made with FFmpeg's lavfi sources)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "sound-in/SoundAnalysis.h"
#include "sound-in/SoundBeats.h"
#include "sound-in/SoundReader.h"

namespace {

const std::string kWork = std::string(KF_BENCH_TMP);
constexpr double kFps = 30;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The least processor time of three runs of `body`, timed by `clock`.
double thriftiest(const std::function<bool()>& body, double (*clock)()) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const double before = clock();
        if (!body())
            return -1;
        best = std::min(best, clock() - before);
    }
    return best;
}

bool analyse(const filaro::SoundSource& source, int frames) {
    filaro::SoundAnalysis analysis;
    filaro::SoundLevels levels;
    if (!analysis.open(source, kFps, {}))
        return false;
    for (int n = 0; n < frames; ++n)
        if (!analysis.measure(n / kFps, levels))
            return false;
    return true;
}

bool findTempo(const filaro::SoundSource& source) {
    filaro::SoundReader reader;
    return reader.open(source) && filaro::findBeats(reader, {}).has_value();
}

bool render(const std::string& clip, const std::string& set) {
    const std::string command = std::string(FILARO_RENDER_EXE) + " -q -y --plugin '" + KF_PASSTHROUGH_PLUGIN +
                                "' -i '" + clip + "' -o '" + kWork + "/render.mp4' --set '" + set + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    if (frames < 1 || std::system(("mkdir -p '" + kWork + "'").c_str()) != 0) {
        std::fprintf(stderr, "usage: sound_bench [frames]\n");
        return 2;
    }
    const std::string clip = kWork + "/music.mp4";
    const std::string seconds = std::to_string(frames / kFps);
    // Kicks twice a second, each opening with a click of noise as a struck drum does (the onset detector
    // weighs high frequencies: a bare 60 Hz swell gives it no beat to follow), over two tones and a hiss.
    const std::string make =
        std::string(KF_FFMPEG) + " -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i " +
        "\"aevalsrc=exprs='0.6*exp(-12*mod(t,0.5))*sin(2*PI*60*t)+0.5*exp(-300*mod(t,0.5))*random(2)"
        "+0.1*sin(2*PI*440*t)+0.05*random(0)'"
        "|'0.6*exp(-12*mod(t,0.5))*sin(2*PI*60*t)+0.5*exp(-300*mod(t,0.5))*random(3)"
        "+0.1*sin(2*PI*660*t)+0.05*random(1)':s=48000\" -t " +
        seconds + " -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p -c:a aac '" + clip + "'";
    if (std::system(make.c_str()) != 0)
        return 1;
    filaro::SoundSource source;
    source.path = clip;
    const double analysis = thriftiest([&] { return analyse(source, frames); }, processSeconds);
    const double tempo = thriftiest([&] { return findTempo(source); }, processSeconds);
    const double still = thriftiest([&] { return render(clip, "Level=0.5"); }, childSeconds);
    const double following = thriftiest([&] { return render(clip, "Level=bass+beat"); }, childSeconds);
    if (analysis < 0 || tempo < 0 || still < 0 || following < 0)
        return 1;
    auto perFrame = [&](double s) { return 1000.0 * s / frames; };
    std::printf("Sound analysis: %d frames 1920x1080 at 30 fps, stereo AAC at 48 kHz\n", frames);
    std::printf("  levels and onsets, in process      %7.3f ms of processor time a frame\n",
                perFrame(analysis));
    std::printf("  tempo pass of --bpm auto, once     %7.3f ms a frame of the clip\n", perFrame(tempo));
    std::printf("  render, pass-through, Level=0.5    %7.2f ms a frame\n", perFrame(still));
    std::printf("  render, pass-through, Level=bass+beat %4.2f ms a frame\n", perFrame(following));
    std::printf("  analysis / pass-through render: %.2f %% (levels and onsets), %.2f %% with the tempo pass "
                "(target: 2 %% at most)\n",
                100.0 * analysis / still, 100.0 * (analysis + tempo) / still);
    return 0;
}

// What the preview costs as a person feels it: the time from a slider change to the new picture, with the
// one-second run-up; the same for a change made while the picture of the change before is still being
// drawn, as when a slider is dragged; and the rate at which it plays. At the preview's default size (a
// 1280 x 720 clip at 30 frames a second fitted into 640 x 360) and at a quarter of it. It runs
// `filaro-render --preview` as a user does and asks it over HTTP as the page does: the settings, then the
// picture. Beside the wall-clock times, the processor time the preview spent (all its threads, llvmpipe's
// among them), which hardly depends on what else runs on the machine.
//
//   preview_bench [changes] [earlier-renderer]
//
// 5 slider changes by default; then 60 frames played. Given another build of filaro-render, each size is
// measured with that one first and then with this build's, so that the two compare in one run.
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kWork = KF_BENCH_TMP;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of the process so far, from /proc.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

bool picture(httplib::Client& http, int frame) {
    const auto r = http.Get(("/frame?n=" + std::to_string(frame)).c_str());
    return r && r->status == 200;
}

// A slider moved, as the page sends it, then the picture of the frame shown: the settings are new, so the
// picture comes after a run-up.
double sliderChange(httplib::Client& http, int frame, double glow) {
    const auto start = Clock::now();
    const std::string typed = "{\"typed\": {\"Glow\": \"" + std::to_string(glow) + "\"}}";
    const auto r = http.Post("/api/settings", typed, "application/json");
    if (!r || r->status != 200 || !picture(http, frame))
        return -1;
    return secondsSince(start);
}

// A change while the picture of the change before is still being drawn: the time from the second change to
// its picture.
double changeWhileDrawing(httplib::Client& http, int port, int frame) {
    http.Post("/api/settings", "{\"typed\": {\"Glow\": \"0.15\"}}", "application/json");
    std::thread earlier([&] {
        httplib::Client other("127.0.0.1", port);
        other.set_read_timeout(300, 0);
        other.Get(("/frame?n=" + std::to_string(frame)).c_str());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double seconds = sliderChange(http, frame, 0.95);
    earlier.join();
    return seconds;
}

struct Figures {
    double fastest, median, slowest, cpuPerChange, whileDrawing, playRate, cpuPerFrame;
};

// One preview of the clip fitted into `size` by `renderer`: its slider changes, a change while drawing, then
// its play rate.
bool measure(const std::string& renderer, const std::string& clip, const std::string& size, int changes,
             Figures& f) {
    const int port = kftest::freePort();
    kftest::Process preview("exec " + renderer + " --preview --port " + std::to_string(port) +
                                " --preview-size " + size + " -i " + clip,
                            kWork + "/preview-err.txt");
    if (preview.readLine(300).find("http://") == std::string::npos) {
        std::fprintf(stderr, "preview_bench: the preview did not start (%s/preview-err.txt)\n",
                     kWork.c_str());
        return false;
    }
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(300, 0);
    picture(http, 0); // the plug-in's programs are compiled once

    std::vector<double> times;
    const double cpuBefore = cpuSeconds(preview.pid());
    for (int i = 0; i < changes; ++i)
        times.push_back(sliderChange(http, 90, 0.2 + 0.6 * i / changes));
    f.cpuPerChange = (cpuSeconds(preview.pid()) - cpuBefore) / changes;
    std::sort(times.begin(), times.end());
    f.fastest = times.front();
    f.median = times[times.size() / 2];
    f.slowest = times.back();
    f.whileDrawing = changeWhileDrawing(http, port, 90);

    const int played = 60;
    const double cpuBeforePlay = cpuSeconds(preview.pid());
    const auto start = Clock::now();
    for (int n = 91; n < 91 + played; ++n)
        if (!picture(http, n))
            return false;
    f.playRate = played / secondsSince(start);
    f.cpuPerFrame = 1000 * (cpuSeconds(preview.pid()) - cpuBeforePlay) / played;
    preview.stop(SIGINT);
    return true;
}

void print(const char* label, const std::string& size, int changes, const Figures& f) {
    std::printf("%s, %s: slider change to new picture at frame 90 (run-up of 30 frames), %d changes:\n",
                label, size.c_str(), changes);
    std::printf("  fastest %.2f s   median %.2f s   slowest %.2f s   processor time %.2f s a change\n",
                f.fastest, f.median, f.slowest, f.cpuPerChange);
    std::printf("  a change while the one before is drawn: %.2f s to its picture\n", f.whileDrawing);
    std::printf("  playing 60 frames: %.1f frames a second, processor time %.0f ms a frame\n", f.playRate,
                f.cpuPerFrame);
}

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::pair<const char*, std::string>> renderers;
    if (argc > 2)
        renderers.emplace_back("earlier build", argv[2]);
    renderers.emplace_back("this build", FILARO_RENDER_EXE);
    ::mkdir(kWork.c_str(), 0777);
    const std::string clip = kWork + "/clip.mp4";
    const std::string make = std::string(KF_FFMPEG) +
                             " -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i "
                             "sine=frequency=110:beep_factor=6 -t 8 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                             clip;
    if (std::system(make.c_str()) != 0)
        return 1;
    for (const char* size : {"640x360", "320x180"})
        for (const auto& [label, renderer] : renderers) {
            Figures f{};
            if (!measure(renderer, clip, size, changes, f))
                return 1;
            print(label, size, changes, f);
            std::fflush(stdout);
        }
    return 0;
}

// What the preview costs as a person feels it: the time from a slider change to the new picture, with the
// one-second run-up, and the rate at which it plays, at the preview's default size (a 1280 x 720 clip at 30
// frames a second fitted into 640 x 360). It runs `filaro-render --preview` as a user does and asks it over
// HTTP as the page does: the settings, then the picture.
//
//   preview_bench [changes]   (5 slider changes by default; then 60 frames played)
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <httplib.h>

#include "ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kWork = KF_BENCH_TMP;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ::mkdir(kWork.c_str(), 0777);
    const std::string clip = kWork + "/clip.mp4";
    const std::string make = std::string(KF_FFMPEG) +
                             " -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i "
                             "sine=frequency=110:beep_factor=6 -t 8 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                             clip;
    if (std::system(make.c_str()) != 0)
        return 1;
    const int port = kftest::freePort();
    kftest::Process preview("exec " + std::string(FILARO_RENDER_EXE) + " --preview --port " +
                                std::to_string(port) + " -i " + clip,
                            kWork + "/preview-err.txt");
    if (preview.readLine(300).find("http://") == std::string::npos) {
        std::fprintf(stderr, "preview_bench: the preview did not start (%s/preview-err.txt)\n",
                     kWork.c_str());
        return 1;
    }
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(300, 0);
    picture(http, 0); // the plug-in's programs are compiled once

    std::vector<double> times;
    for (int i = 0; i < changes; ++i)
        times.push_back(sliderChange(http, 90, 0.2 + 0.6 * i / changes));
    std::sort(times.begin(), times.end());
    std::printf("slider change to new picture at 640x360, frame 90 (run-up of 30 frames), %d changes:\n",
                changes);
    std::printf("  fastest %.2f s   median %.2f s   slowest %.2f s\n", times.front(), times[times.size() / 2],
                times.back());

    const int played = 60;
    const auto start = Clock::now();
    for (int n = 91; n < 91 + played; ++n)
        if (!picture(http, n))
            return 1;
    std::printf("playing %d frames at 640x360: %.1f frames a second\n", played, played / secondsSince(start));
    preview.stop(SIGINT);
    return 0;
}

/*
 * Runs the renderer with recording switched on, then reads the lines the plug-in appended back
 * into memory, one entry per frame.
 */
#include "RecordedRender.h"

#include <cstdio>
#include <fstream>

namespace rendertest {

Result RecordedRender::record(const std::vector<std::string>& args) {
    const std::string log = dir + "/sent.txt";
    // The plug-in only appends, so lines left by an earlier call would be read again.
    std::remove(log.c_str());
    std::vector<std::string> all = {"-y", "-o", dir + "/out.mp4", "--size", "64x36"};
    all.insert(all.end(), args.begin(), args.end());
    Result r = runWith("KF_FAKE_RECORD=" + quote(log), FILARO_RENDER_EXE, all, KF_PASSTHROUGH_PLUGIN);
    std::ifstream in(log);
    sent.clear();
    Sent s{};
    while (in >> s.time >> s.bpm >> s.barPhase >> s.level >> s.pick >> s.sets)
        sent.push_back(s);
    return r;
}

} // namespace rendertest

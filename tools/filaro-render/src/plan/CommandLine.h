// The renderer's options as typed: values are checked later, stage by stage, as the render is planned.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kfhost/GLContext.h"

namespace filaro {

struct CommandLine {
    std::string input, output, plugin;
    std::string size, fps, frames, seconds;
    int startNumber = -1; // an image sequence's first number; -1: the lowest in its folder
    bool noDeinterlace = false;
    std::vector<std::string> sets;
    std::string codec = "h264";
    int crf = 18;
    std::string stillsDir;
    int stillEvery = 10;
    bool stillsAlpha = false;
    std::string sweep, sheetPath, sheetFrame;
    int sheetWidth = 320;
    float demoAlpha = 0.5f;
    std::string bpm = "120", bpmRange;
    std::string audio, audioSmooth;
    int device = kfhost::GLContext::kAnyDevice;
    bool overwrite = false, noAudio = false;
    bool listParams = false, listDevices = false, quiet = false, verbose = false, version = false;
    bool progressLines = false;
    bool preview = false;
    std::string previewSize = "640x360";
    int port = 8642;
    std::set<std::string> typed; // the long names of the options given, "--crf"

    bool given(const std::string& option) const { return typed.count(option) != 0; }
};

// Reads argv into `line`. An exit code when the program is already done: the help was printed, or the
// options do not parse (the message is on standard error); nothing when the render goes on.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line);

} // namespace filaro

// What the renderer's end-to-end tests share: running the built binary, ffprobe's view of a file, the
// test folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Image.h"

namespace rendertest {

struct Result {
    int code = -1;
    std::string out, err;
};

std::string slurp(const std::string& path);
// Single-quoted for the shell.
std::string quote(const std::string& s);
bool exists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);
// Runs a shell command, standard output captured; "" when it cannot run.
std::string commandOutput(const std::string& command);
filaro::Image readPngTopDown(const std::string& path);
// The shell words that start a build of the renderer.
std::string rendererCommand(const std::string& program = FILARO_RENDER_EXE);
double meanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// An aevalsrc expression of a kick drum every `apart` seconds from `first` on: a falling pitch that dies
// away, with `ring` added, an expression of the time T since the kick.
std::string kicks(double first, double apart, const std::string& ring = "");

// Each test gets an empty folder of its own under the build tree.
class Render : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs filaro-render with the arguments (each quoted), standard output and error captured.
    Result run(const std::vector<std::string>& args, const std::string& plugin = KF_PLUGIN_PATH);
    // The same with shell variable assignments ("NAME=value ...") before a build of the renderer.
    Result runWith(const std::string& env, const std::string& program, const std::vector<std::string>& args,
                   const std::string& plugin);
    // A clip made in the test's folder with ffmpeg's own command line from these arguments.
    std::string makeClip(const std::string& name, const std::string& args);
    // ffprobe's view of the first video stream: "codec,width,height,pix_fmt,frames".
    std::string probe(const std::string& file);
    // ffprobe with these arguments on the file, csv without keys; "" without ffprobe.
    std::string ffprobe(const std::string& file, const std::string& args);
    // The folder holds exactly these names (no partial files).
    void expectOnly(const std::vector<std::string>& names);

    std::string dir;
};

} // namespace rendertest

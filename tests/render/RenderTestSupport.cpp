/*
 * Runs the renderer, ffmpeg and ffprobe as shell commands and turns what they leave behind into
 * strings, numbers and images that tests can compare. The free helpers build on each other:
 * quote() protects the words of a command, commandOutput() collects its output, and listDir() and
 * ffprobe() parse that. The fixture's methods work inside `dir`, which SetUp() must have emptied
 * and recreated first. Output captured from a render is deleted again, so a folder listing shows
 * only what the render or the test itself made.
 */
#include "RenderTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kfhost/Png.h"

namespace rendertest {

// A file that cannot be opened reads as "", the same as an empty one.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            text.append(buf, n);
        // The exit status is dropped: a command that fails still returns whatever it printed.
        pclose(p);
    }
    return text;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    // -A includes dot files but not "." and "..". The names come in ls's sorted order, and a
    // missing folder gives an empty list.
    std::stringstream lines(commandOutput("ls -A " + quote(dir)));
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line);
    return names;
}

filaro::Image readPngTopDown(const std::string& path) {
    filaro::Image img;
    std::string err;
    if (!kfhost::readPng(path, img.width, img.height, img.rgba, /*flipY=*/false, &err))
        ADD_FAILURE() << err;
    return img;
}

double meanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Nothing to compare counts as a huge difference, so a check for a small one fails.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += std::abs(int(a[i]) - int(b[i]));
    return s / double(a.size());
}

std::string kicks(double first, double apart, const std::string& ring) {
    const std::string since = "mod(t-" + std::to_string(first) + "," + std::to_string(apart) + ")";
    std::string kick = "0.9*sin(2*PI*(50+80*exp(-30*T))*T)*exp(-12*T)" + ring;
    // The search resumes behind the inserted text. Each capital T is replaced, those in `ring`
    // too; with 0.25 and 0.469, T is back at 0 when t is 0.719.
    for (size_t at = kick.find('T'); at != std::string::npos; at = kick.find('T', at + since.size()))
        kick.replace(at, 1, since);
    return "gte(t," + std::to_string(first) + ")*(" + kick + ")";
}

void Render::SetUp() {
    ::mkdir(KF_TEST_TMP, 0777);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // A slash would name a subfolder, which the single mkdir below cannot create.
    std::replace(name.begin(), name.end(), '/', '-'); // parameterised suites and cases
    dir = std::string(KF_TEST_TMP) + "/" + name;
    if (std::system(("rm -rf " + quote(dir)).c_str()) != 0)
        FAIL() << "cannot clear " << dir;
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0) << dir;
}

std::string rendererCommand(const std::string& program) {
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer's thread tracer now and then crashes at the renderer's exit while the GL driver's and
    // the codecs' threads wind down ("Tracer caught signal 11"), failing a render that went well. The
    // renderer runs without the exit-time leak check here; its memory errors are still caught.
    return "env ASAN_OPTIONS=detect_leaks=0 " + quote(program);
#else
    return quote(program);
#endif
}

Result Render::run(const std::vector<std::string>& args, const std::string& plugin) {
    return runWith("", FILARO_RENDER_EXE, args, plugin);
}

Result Render::runWith(const std::string& env, const std::string& program,
                       const std::vector<std::string>& args, const std::string& plugin) {
    // `env` stays unquoted so that the shell takes it as assignments.
    std::string cmd = env + " " + rendererCommand(program) + " --plugin " + quote(plugin);
    for (const auto& a : args)
        cmd += " " + quote(a);
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    cmd += " >" + quote(out) + " 2>" + quote(err);
    Result r;
    const int status = std::system(cmd.c_str());
    // -1 means there was no normal exit status to read.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// `args` reaches the shell as it is, so callers quote paths in it. A failure is recorded, but the
// path is still returned.
std::string Render::makeClip(const std::string& name, const std::string& args) {
    const std::string path = dir + "/" + name;
    const std::string cmd = quote(KF_FFMPEG) + " -v error -y " + args + " " + quote(path);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
}

std::string Render::ffprobe(const std::string& file, const std::string& args) {
    std::string text = commandOutput(quote(KF_FFPROBE) + " -v error " + args + " -of csv=p=0 " + quote(file));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string Render::probe(const std::string& file) {
    return ffprobe(file, "-select_streams v:0 -count_frames -show_entries "
                         "stream=codec_name,width,height,pix_fmt,nb_read_frames");
}

void Render::expectOnly(const std::vector<std::string>& names) {
    // The order counts too: `names` must be listed as ls sorts them.
    EXPECT_EQ(listDir(dir), names);
}

} // namespace rendertest

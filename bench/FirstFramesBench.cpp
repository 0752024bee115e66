// What a VJ waits for when adding the effect or switching a feature mid-show: every host call timed
// on its own (instantiation, each frame with glFinish) over a moving clip. For each output size:
// instantiation and the first 60 frames of a fresh instance, then the first 30 frames after each
// switch (Studio 3D with Volume 3D; Scope "Person" with a debris material; another material; Render
// Scale 50%), each put beside an ordinary frame of the same settings (the median of its last ten),
// in wall time and in the processor time of the whole process (the driver's rasteriser threads
// included), with the frame from which the effect shows instead of the input. "before" is the
// instance made with every program (FX_WAIT_BUILDS, which draws the full effect from frame 1), "after"
// the library as hosts get it; both run in the same process, "after" first. Run it with Mesa's shader
// cache off for a machine that never ran the effect (MESA_SHADER_CACHE_DISABLE=true), and again with
// the cache warm; LP_NUM_THREADS=2 stands in for a two-core machine. Last, the least a warm-up costs
// on the driver, for the ratios above to be read against.
#include "HostProgram.h"
#include "MovingSquare.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<std::string, float>>;

struct Switch {
    const char* name;
    Settings settings;
};

const Switch kSwitches[] = {
    {"Studio 3D + Volume 3D", {{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}}},
    {"Scope Person + Sparks",
     {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.5f}, {"Material", 9.0f}}},
    {"Material Water", {{"Material", 5.0f}}},
    {"Render Scale 50%", {{"Render_Scale", 3.0f}}},
};

constexpr int kFirstFrames = 60;
constexpr int kSwitchFrames = 30;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double ProcessorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// One host call: wall and processor milliseconds (negative wall for a call that failed), and whether
// the frame showed the input unchanged.
struct Call {
    double wall;
    double processor;
    bool inputShown = false;
};

class TimedShow {
public:
    TimedShow(const kfhost::PluginLibrary& library, uint32_t width, uint32_t height)
        : instance_(library), clip_{width, height, 2.0},
          input_(kfhost::createTextureRGBA8(width, height, nullptr)),
          output_(kfhost::createFramebuffer(width, height)) {}

    Call Instantiate() {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const double processor = ProcessorMilliseconds();
        const bool made = instance_.instantiate(clip_.width, clip_.height);
        glFinish();
        return {made ? Milliseconds(start) : -1.0, ProcessorMilliseconds() - processor};
    }

    std::vector<Call> Frames(int count) {
        std::vector<Call> calls;
        for (int i = 0; i < count; ++i, ++frame_) {
            const double seconds = frame_ / 30.0;
            const std::vector<uint8_t> picture = clip_.PictureAt(seconds);
            kfhost::updateTextureRGBA8(input_, picture.data());
            instance_.setTime(seconds);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            const double processor = ProcessorMilliseconds();
            const bool drawn = instance_.processFrame(input_.asInput(), output_.fbo);
            glFinish();
            calls.push_back({drawn ? Milliseconds(start) : -1.0, ProcessorMilliseconds() - processor});
            calls.back().inputShown = kfhost::readPixelsRGBA8(output_) == picture;
        }
        return calls;
    }

    void Set(const Settings& settings) {
        for (const auto& [name, value] : settings)
            instance_.setParameter(name, value);
    }

private:
    kfhost::HostInstance instance_;
    kfhard::SquarePath clip_;
    kfhost::Texture input_;
    kfhost::Framebuffer output_;
    int frame_ = 0;
};

// The ordinary frame: the median of the last ten, wall and processor time apart.
Call Ordinary(const std::vector<Call>& calls) {
    std::vector<double> wall, processor;
    for (auto call = calls.end() - 10; call != calls.end(); ++call) {
        wall.push_back(call->wall);
        processor.push_back(call->processor);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    return {wall[wall.size() / 2], processor[processor.size() / 2]};
}

// The longest call of `calls`, numbered from `first`, beside the ordinary frame.
void PrintRow(const std::string& size, const char* mode, const std::string& what,
              const std::vector<Call>& calls, int first, const Call& ordinary) {
    const auto worst = std::max_element(calls.begin(), calls.end(),
                                        [](const Call& a, const Call& b) { return a.wall < b.wall; });
    std::printf("| %s | %s | %s | %.0f ms (call %d) | %.0f ms | %.0f ms | %.0f ms | %.2f× | %.2f× |\n",
                size.c_str(), mode, what.c_str(), worst->wall, int(worst - calls.begin()) + first,
                worst->processor, ordinary.wall, ordinary.processor, worst->wall / ordinary.wall,
                worst->processor / ordinary.processor);
    std::fflush(stdout);
}

// The first frame (from 1) that shows the effect rather than the input.
int FirstEffectFrame(const std::vector<Call>& frames) {
    const auto effect =
        std::find_if(frames.begin(), frames.end(), [](const Call& call) { return !call.inputShown; });
    return int(effect - frames.begin()) + 1;
}

void Run(const kfhost::PluginLibrary& library, uint32_t width, uint32_t height, bool waitForBuilds) {
    waitForBuilds ? setenv("FX_WAIT_BUILDS", "1", 1) : unsetenv("FX_WAIT_BUILDS");
    const std::string size = std::to_string(width) + "×" + std::to_string(height);
    const char* mode = waitForBuilds ? "before" : "after";
    TimedShow show(library, width, height);
    const Call instantiation = show.Instantiate();
    std::vector<Call> first = show.Frames(kFirstFrames);
    const int effectFrom = FirstEffectFrame(first);
    const std::vector<Call> steady = show.Frames(10);
    first.insert(first.begin(), instantiation); // call 0 is the instantiation
    const std::string adding = "adding the effect (instantiation " + std::to_string(int(instantiation.wall)) +
                               " ms; the effect from frame " + std::to_string(effectFrom) + ")";
    PrintRow(size, mode, adding, first, 0, Ordinary(steady));
    for (const Switch& change : kSwitches) {
        show.Set(change.settings);
        const std::vector<Call> after = show.Frames(kSwitchFrames);
        PrintRow(size, mode, change.name, after, 1, Ordinary(after));
    }
}

// The least a warm-up can cost: the first draw, into 4 × 4 pixels, of the smallest program the driver
// has never seen (a constant of this run's own makes it new to Mesa's shader cache too). What llvmpipe
// generates for every program at its first draw, whatever its size, is in it.
double NewProgramFirstDraw(int serial) {
    const std::string vertex = "#version 410 core\nout vec2 uv;\n"
                               "void main() { uv = vec2(gl_VertexID & 1, gl_VertexID >> 1); "
                               "gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0); }\n";
    const std::string fragment = "#version 410 core\nin vec2 uv;\nout vec4 colour;\nvoid main() { colour = "
                                 "vec4(uv, 0.0, " +
                                 std::to_string(std::rand() % 1000000 + serial) + ".0); }\n";
    kfhost::Framebuffer target = kfhost::createFramebuffer(4, 4);
    GLuint quad = 0;
    glGenVertexArrays(1, &quad);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const GLuint program = kfhard::LinkHostProgram(vertex.c_str(), fragment.c_str());
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, 4, 4);
    glUseProgram(program);
    glBindVertexArray(quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    const double wall = Milliseconds(start);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &quad);
    glDeleteProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return wall;
}

} // namespace

int main(int argc, char** argv) {
    kfhost::GLContext context;
    if (!context.ok()) {
        std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
        return 1;
    }
    const char* path = argc > 1 ? argv[1] : KF_PLUGIN_PATH;
    kfhost::PluginLibrary library(path);
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("Mesa shader cache %s, LP_NUM_THREADS %s\n\n",
                std::getenv("MESA_SHADER_CACHE_DISABLE") ? "off" : "on", threads ? threads : "unset");
    std::printf("| output | library | what the VJ does | longest call | its CPU | ordinary frame | its CPU | "
                "wall ratio | CPU ratio |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{1280, 720}, {1920, 1080}})
        for (bool waitForBuilds : {false, true})
            Run(library, width, height, waitForBuilds);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const double first = NewProgramFirstDraw(1);
    std::printf("\nA program the driver never saw, its build and first draw into 4 × 4 pixels: %.0f ms, "
                "then %.0f ms\n",
                first, NewProgramFirstDraw(2));
    return 0;
}

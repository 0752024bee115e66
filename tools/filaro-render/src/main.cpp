// filaro-render: renders a clip through the Kerv Filaro FFGL plug-in on a headless GL context, as a VJ host
// would (plugMain only), and writes a video, PNG stills and a parameter-sweep contact sheet.
#include <CLI/CLI.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioTracks.h"
#include "DemoClip.h"
#include "Pipeline.h"
#include "Image.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "VideoInput.h"
#include "VideoOutput.h"
#include "kfhost/GLContext.h"
#include "kfhost/GLHelpers.h"
#include "kfhost/HostInstance.h"
#include "kfhost/PluginLibrary.h"
#include "kfhost/Png.h"

#ifndef KF_DEFAULT_PLUGIN_PATH
// The build may define this path; findPlugin() tries it last, after the environment variable and
// the places near the program.
#define KF_DEFAULT_PLUGIN_PATH ""
#endif
#ifndef FILARO_RENDER_VERSION
// Printed by --version and also handed to each plug-in instance as the host's version in
// setHostInfo().
#define FILARO_RENDER_VERSION "1.0"
#endif

using namespace filaro;

namespace {

// Holds the signal's number, 0 until one arrives. The handler writes it while the render loop
// polls it, hence the atomic; readers test only whether it is non-zero.
std::atomic<int> gInterrupted{0};

// Only records the signal. The loop in run() notices it between frames, so the clean-up happens in
// ordinary code and not inside the handler.
extern "C" void onSignal(int sig) {
    gInterrupted.store(sig);
    // A second Ctrl-C ends the process at once.
    std::signal(sig, SIG_DFL);
}

// Carries an exit code up to main(). It does not derive from std::exception, so main() catches it
// separately and prints nothing more for it.
struct Failure {
    int code;
};

// Throws instead of calling exit(), so the locals of run() are unwound: channels are closed,
// workers stopped and instances released. It is meant for the main thread; the decoding and
// encoding workers return their message as a string instead.
[[noreturn]] void fail(int code, const std::string& message) {
    std::fprintf(stderr, "filaro-render: %s\n", message.c_str());
    throw Failure{code};
}

// True for folders and other kinds of entry too, and false whenever stat() fails, whatever the
// reason. Callers that need a plain file also ask isDirectory().
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "out/a.mp4" gives "out", "a.mp4" gives "." and "/a.mp4" gives "/", so the answer can always be
// handed to stat() and access().
std::string parentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Lower-cased and without the dot: "Clip.MP4" gives "mp4". A dot before the last slash belongs to
// a folder, so "v1.2/clip" gives "".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// File name without folder and last extension. A leading dot does not count as an extension, so
// ".clip" stays whole. Each '%' becomes '_', so that a name built from an image-sequence pattern
// is no pattern itself: "in/frames_%04d.png" gives "frames__04d".
std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base = base.substr(0, dot);
    for (char& c : base)
        if (c == '%')
            c = '_';
    return base;
}

// Keeps the folder, unlike stemOf(): "out/a.mp4" gives "out/a". As in extensionOf(), a dot in a
// folder's name is left alone.
std::string withoutExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// The folder must exist and take new files.
void checkWritableFolder(const std::string& dir, const std::string& forWhat) {
    // Creating a file in a folder takes both write and search permission on it, hence W_OK and
    // X_OK together below.
    if (!isDirectory(dir))
        fail(kExitOutput, "cannot write " + forWhat + ": folder '" + dir + "' does not exist");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        fail(kExitOutput, "cannot write " + forWhat + ": folder '" + dir + "' is not writable (" +
                              std::strerror(errno) + ")");
}

// Refuses to replace an existing file without -y.
void checkTarget(const std::string& path, bool overwrite, const std::string& forWhat) {
    // The folder test comes first: fileExists() is true for a folder as well, and with -y a folder
    // would otherwise get past the second test.
    if (isDirectory(path))
        fail(kExitUsage, forWhat + " '" + path + "' is a folder");
    if (fileExists(path) && !overwrite)
        fail(kExitUsage, "'" + path + "' already exists; add -y to overwrite it");
    checkWritableFolder(parentDir(path), forWhat + " '" + path + "'");
}

// PNG written under a temporary name, then renamed: never a half-written file under the real name.
bool writePngAtomically(const std::string& path, const Image& img, std::string& error) {
    // The temporary file is removed on both failure paths, so a failed write leaves nothing
    // behind, and an older picture at `path` stays as it was until the rename replaces it.
    const std::string tmp = temporaryPathFor(path);
    if (!kfhost::writePng(tmp, img.width, img.height, img.rgba, /*flipY=*/false)) {
        std::remove(tmp.c_str());
        error = "cannot write '" + path + "'";
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // The message is built before std::remove(), which may change errno.
        error = "cannot write '" + path + "': " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string exeDir() {
    char buf[PATH_MAX];
    // readlink() writes no terminating zero, so one byte of the buffer is held back for the one
    // added below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return parentDir(buf);
}

// --plugin, then $KERV_FILARO_PLUGIN, then beside the program, then the build tree's plug-in.
std::string findPlugin(const std::string& given) {
    // A path given by option or environment is returned without looking whether it exists. A wrong
    // one then fails in load() under its own name instead of being replaced silently by another
    // copy.
    if (!given.empty())
        return given;
    if (const char* env = std::getenv("KERV_FILARO_PLUGIN"); env && *env)
        return env;
    const std::string dir = exeDir();
    for (const std::string& c : {dir + "/libKervFilaro.so", dir + "/../lib/libKervFilaro.so",
                                 dir + "/../../src/libKervFilaro.so", std::string(KF_DEFAULT_PLUGIN_PATH)}) {
        if (!c.empty() && fileExists(c))
            return c;
    }
    // None of the candidates exists. A path is returned all the same, so that the load error names
    // a place where the library was expected.
    return std::string(KF_DEFAULT_PLUGIN_PATH).empty() ? dir + "/libKervFilaro.so" : KF_DEFAULT_PLUGIN_PATH;
}

// A global because the log callback receives only the line. run() sets it before the library is
// loaded.
bool gVerbose = false;
extern "C" void pluginLog(const char* line) {
    if (gVerbose && line)
        std::fprintf(stderr, "plug-in: %s\n", line);
}

// One plug-in instance with its own host framebuffer.
struct Job {
    // run() declares its list of jobs after the GL context and the library, so the jobs are
    // destroyed before either of them.
    std::unique_ptr<kfhost::HostInstance> instance;
    kfhost::Framebuffer fb;
    std::string label;
    // Cleared for a sweep instance once its sheet cell is read; the render loop then skips it,
    // which saves drawing frames nobody looks at.
    bool active = true;
};

// Whole numbers from 1 to 10000000; "2.5", "0" and text that is no number give nullopt. The range
// is tested before the cast, so the conversion to int64_t cannot overflow.
std::optional<int64_t> parseCount(const std::string& text) {
    auto v = parseNumber(text);
    if (!v || *v != std::floor(*v) || *v < 1 || *v > 10000000)
        return std::nullopt;
    return static_cast<int64_t>(*v);
}

// Each device with the renderer a context on it reports.
int printDevices() {
    std::string error;
    const std::vector<kfhost::GLDevice> devices = kfhost::listGLDevices(&error);
    if (devices.empty())
        fail(kExitDevice, "no GL devices to list: " + error);
    for (const kfhost::GLDevice& d : devices) {
        // Each context lives for one turn of the loop only. A device whose context fails is still
        // listed, with the reason in place of the renderer's name.
        kfhost::GLContext::Options options;
        options.device = d.index;
        kfhost::GLContext ctx(options);
        std::string line = ctx.ok() ? ctx.rendererString() : "unusable: " + ctx.error();
        if (d.software)
            line += " (software)";
        if (!d.node.empty())
            line += " " + d.node;
        std::printf("%d  %s\n", d.index, line.c_str());
    }
    return kExitOk;
}

// Works from cheap checks to costly steps: option values, the plug-in with its parameters, the GL
// context, the input, the output targets, and then the instances and the three-stage render. Most
// mistakes therefore end the run before a frame is drawn. Problems after parsing leave through
// fail(), so objects are released in reverse order of declaration; that order matters for the
// channels and workers below.
int run(int argc, char** argv) {
    CLI::App app{"Renders a clip through the Kerv Filaro FFGL plug-in (headless OpenGL, as a VJ host does).\n"
                 "Without --input it renders the built-in demo clip.",
                 "filaro-render"};
    std::string input, output, sizeText, fpsText, framesText, secondsText, pluginPath, codecText = "h264";
    std::string stillsDir, sweepText, sheetPath, sheetFrameText;
    std::vector<std::string> sets;
    int everyN = 10, crf = 18, sheetWidth = 320;
    float demoAlpha = 0.5f, bpm = 120.0f;
    bool stillsAlpha = false, noAudio = false;
    bool overwrite = false, listParams = false, listDevices = false, quiet = false, verbose = false,
         version = false;
    int device = kfhost::GLContext::kAnyDevice;

    app.add_option("-i,--input", input,
                   "video file or image sequence (e.g. frames_%04d.png); default: the demo clip")
        ->type_name("PATH");
    app.add_option("-o,--output", output,
                   "video file to write (.mp4, .mov, .mkv); default: <input>-filaro.mp4, "
                   "or filaro-demo.mp4 for the demo")
        ->type_name("PATH");
    app.add_flag("-y,--overwrite", overwrite, "replace existing output files");
    app.add_flag("--no-audio", noAudio, "leave the input's sound out of the video");
    app.add_option("--size", sizeText, "render size (default: the input's size; demo 640x360)")
        ->type_name("WxH");
    app.add_option("--fps", fpsText,
                   "host frame rate (default: the input's; demo 30); sets image-sequence rate")
        ->type_name("RATE");
    // Kept in a variable so that --seconds can exclude it: both set the length, and giving the two
    // together is a usage error.
    auto* framesOpt =
        app.add_option("--frames", framesText, "number of frames to render (default: the whole input)")
            ->type_name("N");
    app.add_option("--seconds", secondsText, "length to render, in seconds")
        ->type_name("S")
        ->excludes(framesOpt);
    // Without allow_extra_args(false) a vector option would also swallow the arguments after its
    // value. This way each --set takes exactly one NAME=VALUE.
    app.add_option("--set", sets,
                   "Name=value, by parameter name or display name; options by label "
                   "(e.g. --set Density=80 --set Material=Sparks); repeatable")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    app.add_flag("--list-params", listParams, "print the parameter table a host sees and exit");
    app.add_option("--plugin", pluginPath, "plug-in library (default: beside the program, or the build's)")
        ->type_name("PATH");
    app.add_option("--codec", codecText,
                   "h264 (default), prores (ProRes 4444, keeps alpha), png (PNG in MOV, keeps "
                   "alpha), ffv1 (lossless, keeps alpha)")
        ->type_name("NAME");
    app.add_option("--crf", crf, "H.264 quality (0-51, lower is better; default 18)")
        ->type_name("Q")
        ->check(CLI::Range(0, 51));
    app.add_option("--stills", stillsDir, "write PNG stills into this folder (created if missing)")
        ->type_name("DIR");
    app.add_flag("--stills-alpha", stillsAlpha,
                 "stills keep the plug-in's alpha (straight colour); default: shown "
                 "over black, as in the H.264 video");
    // The lower bound of 1 matters beyond good manners: isStill() takes the frame number modulo
    // this value.
    app.add_option("--still-every", everyN, "a still every N frames (default 10), starting with frame 0")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--sweep", sweepText,
                   "contact sheet sweeping one parameter: Name=min:max:count "
                   "(e.g. Density=5:200:6), or for options Name=all / Name=Label,Label")
        ->type_name("NAME=MIN:MAX:COUNT");
    app.add_option("--sheet", sheetPath, "contact sheet file (default: <output>-sweep-<Name>.png)")
        ->type_name("PATH");
    app.add_option("--sheet-frame", sheetFrameText,
                   "frame shown on the sheet (default: the last rendered frame)")
        ->type_name("N");
    app.add_option("--sheet-width", sheetWidth, "width of one sheet cell in pixels (default 320)")
        ->type_name("PX")
        ->check(CLI::Range(16, 8192));
    app.add_option("--demo-alpha", demoAlpha,
                   "background coverage of the demo clip's alpha matte (0-1, default 0.5)")
        ->type_name("A")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--bpm", bpm, "host tempo sent as beat info (default 120)")
        ->type_name("BPM")
        ->check(CLI::Range(1.0, 999.0));
    app.add_flag("--list-devices", listDevices, "print the GL devices with their renderers and exit");
    app.add_option("--device", device,
                   "render on this GL device from --list-devices (default: a GPU when there is one)")
        ->type_name("N");
    app.add_flag("-q,--quiet", quiet, "no progress bar and no summary");
    app.add_flag("-v,--verbose", verbose, "show the GL renderer in use and the plug-in's log lines");
    app.add_flag("--version", version, "print the version and exit");
    app.footer(
        "Exit codes: 0 done, 1 render failure, 2 bad usage (options, parameters, existing output without "
        "-y),\n"
        "3 input cannot be read, 4 output cannot be written, 5 plug-in does not load or the GL device is "
        "missing\nor unusable, 130 interrupted.\n"
        "Host time advances at the frame rate with FX_DEMO_CLOCK set, so renders repeat frame for frame.\n");

    // In CLI11 the help request is itself a ParseError, so its handler has to stand first or
    // --help would end with the usage code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "filaro-render: %s\nRun 'filaro-render --help' for the options.\n", e.what());
        return kExitUsage;
    }
    if (version) {
        std::printf("filaro-render %s\n", FILARO_RENDER_VERSION);
        return kExitOk;
    }
    gVerbose = verbose;
    // Answered before the plug-in is looked for, so the list can be had without a plug-in library.
    if (listDevices)
        return printDevices();

    // ---- Option values that need nothing else ----
    std::string err;
    std::optional<Size> size;
    if (!sizeText.empty() && !(size = parseSize(sizeText, &err)))
        fail(kExitUsage, err);
    // 0 stands for "not given"; the rate is then taken from the input or the demo clip once that
    // is known.
    double fps = 0;
    if (!fpsText.empty()) {
        auto v = parseNumber(fpsText);
        if (!v || *v <= 0 || *v > 1000)
            fail(kExitUsage, "--fps: expected a frame rate above 0 and up to 1000, got '" + fpsText + "'");
        fps = *v;
    }
    std::optional<int64_t> framesWanted;
    if (!framesText.empty() && !(framesWanted = parseCount(framesText)))
        fail(kExitUsage,
             "--frames: expected a whole number of frames from 1 to 10000000, got '" + framesText + "'");
    std::optional<double> secondsWanted;
    if (!secondsText.empty()) {
        auto v = parseNumber(secondsText);
        if (!v || *v <= 0 || *v > 86400)
            fail(kExitUsage, "--seconds: expected a length above 0 seconds, got '" + secondsText + "'");
        secondsWanted = *v;
    }
    // Unlike parseCount(), 0 is allowed here, because this is a frame's index and not a number of
    // frames.
    std::optional<int64_t> sheetFrame;
    if (!sheetFrameText.empty()) {
        auto v = parseNumber(sheetFrameText);
        if (!v || *v != std::floor(*v) || *v < 0 || *v > 10000000)
            fail(kExitUsage, "--sheet-frame: expected a frame number from 0, got '" + sheetFrameText + "'");
        sheetFrame = static_cast<int64_t>(*v);
    }
    Codec codec;
    if (!parseCodec(codecText, codec))
        fail(kExitUsage, "--codec: unknown codec '" + codecText + "'; choose h264, prores, png or ffv1");

    // ---- The plug-in, loaded as a host does; its clock follows host time ----
    setenv("FX_DEMO_CLOCK", "1", 1);
    // Follows the setenv() above, so the variable is already in the environment when the library's
    // code first runs.
    const std::string plugin = findPlugin(pluginPath);
    kfhost::PluginLibrary lib;
    if (!lib.load(plugin))
        fail(kExitPlugin, lib.error());
    lib.setLogCallback(pluginLog);
    if (!lib.info())
        fail(kExitPlugin, "'" + plugin + "' answers no FFGL information record");
    // The table comes from the library alone, before any GL context exists. --list-params and
    // mistakes in --set or --sweep are thus dealt with on a machine without a usable GL device
    // too.
    const std::vector<kfhost::ParameterInfo> table = lib.parameters();
    if (listParams) {
        std::printf("%s (%s), %zu parameters:\n", lib.name().c_str(), lib.uniqueId().c_str(), table.size());
        std::fputs(formatParameterTable(table).c_str(), stdout);
        return kExitOk;
    }
    // Kept in the order given, and makeJob() sets them in that order on each instance.
    std::vector<ParamSetting> settings;
    for (const auto& s : sets) {
        auto r = resolveSetting(table, s, &err);
        if (!r)
            fail(kExitUsage, err);
        settings.push_back(*r);
    }
    std::optional<Sweep> sweep;
    if (!sweepText.empty() && !(sweep = resolveSweep(table, sweepText, &err)))
        fail(kExitUsage, err);

    // ---- GL ----
    kfhost::GLContext::Options glOptions;
    glOptions.device = device;
    kfhost::GLContext ctx(glOptions);
    // A device asked for by number and not usable is reported as a device error with a hint to the
    // list; a failure without --device counts as a render failure.
    if (!ctx.ok() && device != kfhost::GLContext::kAnyDevice)
        fail(kExitDevice, ctx.error() + "; 'filaro-render --list-devices' lists the devices");
    if (!ctx.ok())
        fail(kExitRender, "cannot create a headless OpenGL 4.1 core context: " + ctx.error());
    if (verbose)
        std::fprintf(stderr, "filaro-render: GL renderer %s (%s)\n", ctx.rendererString().c_str(),
                     ctx.versionString().c_str());

    // ---- Input ----
    const bool demo = input.empty();
    DemoClip clip;
    clip.backgroundAlpha = demoAlpha;
    VideoInput video;
    if (!demo) {
        // A '%' marks an image-sequence pattern, which names no single file, so these checks are
        // skipped and video.open() judges it.
        if (input.find('%') == std::string::npos) {
            if (!fileExists(input))
                fail(kExitInput, "cannot open input '" + input + "': " + std::strerror(ENOENT));
            if (isDirectory(input))
                fail(kExitInput, "input '" + input +
                                     "' is a folder; for an image sequence give a pattern such as '" + input +
                                     "/frame_%04d.png'");
            if (::access(input.c_str(), R_OK) != 0)
                fail(kExitInput, "cannot open input '" + input + "': " + std::strerror(errno));
        }
        // `fps` is still 0 here when --fps was not given.
        if (!video.open(input, fps))
            fail(kExitInput, video.error());
        video.convertForGL();
    }
    // Stands after video.open(), since the input's own size is the fallback when --size is
    // missing.
    if (!size)
        size = demo ? Size{DemoClip::kDefaultWidth, DemoClip::kDefaultHeight}
                    : Size{video.width(), video.height()};
    if (size->width < kMinSide || size->height < kMinSide || size->width > kMaxSide ||
        size->height > kMaxSide)
        fail(kExitUsage, "the input's size " + std::to_string(size->width) + "x" +
                             std::to_string(size->height) + " is outside " + std::to_string(kMinSide) +
                             " .. " + std::to_string(kMaxSide) + "; choose --size");
    // From here on `fps` is set, and the frame counts, time stamps and the length of the last
    // frame below are worked out from it.
    if (fps <= 0)
        fps = demo ? DemoClip::kDefaultFps : video.fps();
    // The first source that applies wins: --frames, --seconds, the demo's length, one frame for a
    // still, then the video's duration. Lengths are rounded to whole frames: 2.5 s at 30 fps gives
    // 75. 0.01 s would round to 0 and is raised to 1.
    int64_t total = -1; // -1: until the input ends
    if (framesWanted)
        total = *framesWanted;
    else if (secondsWanted)
        total = std::max<int64_t>(1, std::llround(*secondsWanted * fps));
    else if (demo)
        total = std::llround(DemoClip::kDefaultSeconds * fps);
    else if (video.isStill())
        total = 1;
    else if (video.durationSeconds() > 0)
        total = std::max<int64_t>(1, std::llround(video.durationSeconds() * fps));

    // ---- Outputs: what, where, and refuse to overwrite without -y ----
    const std::string base = demo ? std::string("filaro-demo") : stemOf(input) + "-filaro";
    // A video is written when -o asks for one or when nothing else was asked for. --stills or
    // --sweep without -o gives no video.
    const bool wantVideo = !output.empty() || (stillsDir.empty() && !sweep);
    if (wantVideo && output.empty())
        output = base + ".mp4";
    if (wantVideo) {
        const std::string ext = extensionOf(output);
        if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" || ext == "bmp")
            fail(kExitUsage, "--output '" + output + "' names a picture; use --stills FOLDER for PNG stills");
        checkTarget(output, overwrite, "output");
    }
    if (sweep) {
        // With output "out/a.mp4" and a sweep of Density this gives "out/a-sweep-Density.png";
        // without a video the name starts from the input's stem in the current folder.
        if (sheetPath.empty())
            sheetPath = (wantVideo ? withoutExtension(output) : base) + "-sweep-" + sweep->name + ".png";
        if (extensionOf(sheetPath) != "png")
            fail(kExitUsage, "--sheet '" + sheetPath + "': the contact sheet is a .png file");
        checkTarget(sheetPath, overwrite, "contact sheet");
        // Defaults to the last frame, so 300 frames give 299. When the length is unknown there is
        // no last frame to name, and frame 0 is taken.
        if (!sheetFrame)
            sheetFrame = total > 0 ? total - 1 : int64_t(0);
        if (total > 0 && *sheetFrame >= total)
            fail(kExitUsage, "--sheet-frame " + std::to_string(*sheetFrame) + " is past the last frame (" +
                                 std::to_string(total - 1) + ")");
    }
    if (!stillsDir.empty()) {
        if (!isDirectory(stillsDir)) {
            // Creates one level only: the parent folder must exist already.
            if (::mkdir(stillsDir.c_str(), 0777) != 0)
                fail(kExitOutput,
                     "cannot create the stills folder '" + stillsDir + "': " + std::strerror(errno));
        }
        checkWritableFolder(stillsDir, "stills");
        if (!overwrite) {
            if (DIR* dir = ::opendir(stillsDir.c_str())) {
                std::string clash;
                while (dirent* e = ::readdir(dir)) {
                    unsigned n = 0;
                    char tail[8] = {};
                    // The scan needs both the number and the ending. "frame_000010.png" yields 10
                    // and "png" and counts as a clash; "frame_000010.jpeg" yields "jpeg" and is
                    // passed over. %4s writes at most five bytes, which fit `tail`.
                    if (std::sscanf(e->d_name, "frame_%6u.%4s", &n, tail) == 2 &&
                        std::strcmp(tail, "png") == 0) {
                        clash = e->d_name;
                        break;
                    }
                }
                ::closedir(dir);
                if (!clash.empty())
                    fail(kExitUsage, "'" + stillsDir + "' already holds stills (" + clash +
                                         "); add -y to overwrite them");
            }
        }
    }
    // Without video or stills only the sheet's frames are needed.
    const bool sheetOnly = !wantVideo && stillsDir.empty() && sweep;
    // A frame index turned into a count: for sheet frame 41 the frames 0 to 41 are drawn, 42 in
    // all. Otherwise it may be -1, meaning until the input ends.
    const int64_t framesToRender = sheetOnly ? *sheetFrame + 1 : total;

    // ---- Instances ----
    const uint32_t W = size->width, H = size->height;
    std::vector<std::unique_ptr<Job>> jobs;
    // Adds an instance only when it is complete: framebuffer, instantiation, the --set values,
    // then the sweep's value. A refusal at any step ends the run. `extra` is empty for the main
    // instance.
    auto makeJob = [&](const std::string& label, std::optional<std::pair<uint32_t, float>> extra) {
        auto job = std::make_unique<Job>();
        job->label = label;
        job->fb = kfhost::createFramebuffer(W, H);
        if (!job->fb.valid())
            fail(kExitRender,
                 "cannot create a " + std::to_string(W) + "x" + std::to_string(H) + " host framebuffer");
        job->instance = std::make_unique<kfhost::HostInstance>(lib);
        if (!job->instance->instantiate(W, H))
            fail(kExitRender, "the plug-in '" + plugin + "' failed to instantiate at " + std::to_string(W) +
                                  "x" + std::to_string(H) + " (plugMain code 18 answered failure)" +
                                  (verbose ? "" : "; run with -v to see its log"));
        job->instance->setHostInfo("filaro-render", FILARO_RENDER_VERSION);
        for (const auto& s : settings)
            if (!job->instance->setParameter(s.index, s.value))
                fail(kExitRender, "the plug-in refused " + s.name + "=" +
                                      (s.label.empty() ? formatValue(s.value) : s.label));
        // Set after the --set values, so on a sweep's instance the swept value has the last word
        // even when --set names the same parameter.
        if (extra && !job->instance->setParameter(extra->first, extra->second))
            fail(kExitRender, "the plug-in refused " + label);
        jobs.push_back(std::move(job));
    };
    // A sweep on its own has no main instance; the code that uses jobs[0] as the main one
    // therefore tests this first.
    const bool mainJob = wantVideo || !stillsDir.empty();
    if (mainJob)
        makeJob("main", std::nullopt);
    // 1 with a main instance, 0 without. Cell c of the sheet belongs to jobs[firstSweepJob + c],
    // so the sweep's jobs must stay together and in the order of its values.
    const size_t firstSweepJob = jobs.size();
    if (sweep)
        for (size_t i = 0; i < sweep->values.size(); ++i)
            makeJob(sweep->labels[i], std::make_pair(sweep->index, sweep->values[i]));

    // Without --fps a video keeps its own frames and their time stamps, constant or variable.
    const bool keepTimeStamps = !demo && fpsText.empty() && !video.isStill();
    AudioTracks audio;
    // Sound is opened only for a video output made from a single input file; the demo and image
    // sequences go without.
    const bool withAudio = wantVideo && !demo && !noAudio && input.find('%') == std::string::npos;
    if (withAudio && !audio.open(input, video.startSeconds()))
        fail(kExitInput, audio.error());
    VideoOutput writer;
    // Opened after the instances, so a plug-in that refuses its size or a setting ends the run
    // before the video is begun.
    if (wantVideo &&
        !writer.open(output, codec, W, H, fps, crf, demo ? VideoTags{} : video.tags(keepTimeStamps),
                     withAudio && !audio.empty() ? &audio : nullptr)) {
        const std::string e = writer.error();
        // The exit code hangs on the wording: an error starting with "cannot write" counts as an
        // output failure, all others as usage. Rewording the writer's messages can change the
        // code.
        fail(e.rfind("cannot write", 0) == 0 ? kExitOutput : kExitUsage, e);
    }

    // One texture serves all frames and instances. The decoder delivers pictures of W x H, so an
    // upload never needs a new size.
    kfhost::Texture inputTex = kfhost::createTextureRGBA8(W, H, nullptr);
    kfhost::PixelReadback readback(W, H);
    if (!inputTex.valid() || !readback.valid())
        fail(kExitRender, "cannot create the input texture and read-back buffers");

    // Without stills to write, the GL thread converts each frame for the encoder straight from the read-back
    // buffer: no copy of the RGBA picture, and the encoding thread is left to the encoder.
    const bool convertOnGLThread = wantVideo && stillsDir.empty();

    // The source of input frames, run on the decoding thread: false at the end (inputError set on failure).
    bool inputEnded = false;
    // Like inputEnded, written by the decoding thread. The main thread looks at the results only
    // after joining the decoder, so they need no lock.
    std::string inputError;
    // With its own time stamps a video runs to its end or to --frames / --seconds, not to an estimate.
    const int64_t frameLimit = keepTimeStamps && !framesWanted && !sheetOnly ? -1 : framesToRender;
    auto nextInput = [&](Frame& f) {
        if (frameLimit >= 0 && f.index >= frameLimit)
            return false;
        // The demo clip has no end of its own, so it relies on the frame limit above.
        if (demo) {
            f.seconds = double(f.index) / fps;
            clip.render(f.seconds, W, H, f.pixels);
            kfhost::flipRowsRGBA8(f.pixels.data(), W, H); // GL rows start at the bottom
            return true;
        }
        bool got;
        if (keepTimeStamps) {
            got = video.nextFrame(W, H, f.pixels, f.seconds);
            // The cut lies half a frame early, so that rounding in the time stamps does not let
            // one frame too many through. For --seconds 2 at 25 fps the limit is 1.98: the frame
            // at 1.96 is kept and the one at 2.00 dropped, which makes 50 frames.
            if (got && secondsWanted && f.seconds >= *secondsWanted - 0.5 / fps)
                return false;
        } else {
            // Time is worked out from the index, not added up, so rounding errors do not pile up
            // over a long render. frameAt() then supplies the video's picture for that moment.
            f.seconds = double(f.index) / fps;
            got = video.frameAt(f.seconds, W, H, f.pixels);
        }
        inputError = video.error();
        // Tells a plain end of the input from a read failure. Stopping at the frame or time limit
        // returns earlier and leaves this false, so no warning about a short input follows.
        inputEnded = !got && inputError.empty();
        return got;
    };
    const auto isStill = [&](int64_t n) { return !stillsDir.empty() && n % everyN == 0; };
    // What becomes of a rendered frame, on the encoding thread: "" or the failure message.
    int64_t stills = 0;
    // The video comes first, because making the still moves the pixels out of the frame. A
    // non-empty answer makes the encoding worker stop.
    auto deliver = [&](Frame& f) -> std::string {
        if (wantVideo && !(convertOnGLThread ? writer.writeConverted(f.encoderPicture, f.seconds)
                                             : writer.write(f.pixels, f.seconds)))
            return writer.error();
        if (!isStill(f.index))
            return "";
        // Reached only with a stills folder, in which case convertOnGLThread is false and f.pixels
        // holds the plug-in's picture. It is flipped because GL rows start at the bottom and PNG
        // rows at the top.
        Image img(W, H);
        img.rgba = std::move(f.pixels);
        kfhost::flipRowsRGBA8(img.rgba.data(), W, H);
        if (stillsAlpha)
            unpremultiply(img.rgba); // PNG files hold straight colour
        else
            flattenOverBlack(img.rgba); // as the H.264 video shows it
        char name[32];
        // The slash joins the name to the folder: frame 40 becomes "/frame_000040.png". More than
        // six digits simply widen the name, and even the longest index fits the 32 bytes.
        std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(f.index));
        std::string e;
        if (!writePngAtomically(stillsDir + name, img, e))
            return e;
        ++stills;
        return "";
    };

    // Installed only now: during the set-up above, Ctrl-C keeps the effect it had when the program
    // started.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Progress progress(framesToRender, !quiet && stderrIsTerminal());
    // The cells stay empty, with width 0, until the sheet's frame has been drawn; the end of run()
    // uses that to see whether there is a sheet to write.
    std::vector<Image> sheetCells(sweep ? sweep->values.size() : 0);
    int64_t done = 0;
    double lastSeconds = 0;
    // Decoding runs ahead of the GL thread and encoding behind it, each by a few frames at most.
    Channel<Frame> decoded(3), rendered(3);
    // Picture buffers go back to the decoder as soon as their contents are used, already of their size: a
    // page touched for the first time costs far more than writing it (tens of times on a virtual machine).
    // Converting for the encoder, the GL thread is done with an input picture once it is uploaded;
    // otherwise the read-back refills it and the encoder hands it back.
    Channel<std::vector<uint8_t>> spareInputs(8);
    // Called from both the GL thread and the encoding thread. Buffers already moved away, into a
    // still or by an earlier recycling, are empty and not worth returning.
    auto recycle = [&](std::vector<uint8_t>& buffer) {
        if (!buffer.empty())
            spareInputs.tryPush(std::move(buffer));
    };
    // Fills `decoded` until the input ends or the channel is cancelled. A failed push means the
    // render has stopped, which is no input error, hence the empty answer. After a real read error
    // the channel is closed as well, so the frames already decoded are still drawn before the
    // error is reported.
    Worker decoder([&]() -> std::string {
        for (int64_t n = 0;; ++n) {
            Frame f;
            f.index = n;
            // Without a spare buffer the vector stays empty and nextInput() has to fill it from
            // nothing.
            spareInputs.tryPop(f.pixels);
            if (!nextInput(f))
                break;
            if (!decoded.push(std::move(f)))
                return "";
        }
        decoded.close();
        return inputError;
    });
    // Ends when `rendered` is closed and emptied.
    Worker encoder([&]() -> std::string {
        Frame f;
        while (rendered.pop(f)) {
            std::string e = deliver(f);
            if (!e.empty()) {
                // Makes the GL thread's next push fail, which is how it learns of the error;
                // without this it could wait forever on a full channel.
                rendered.cancel();
                return e;
            }
            recycle(f.pixels);
            f.encoderPicture.reset(); // its memory goes back to the encoder's pool
        }
        return "";
    });
    // Leaving early on a failure stops the decoder; the encoder still delivers the frames it was handed
    // (stills are complete files), then ends.
    struct StopStages {
        Channel<Frame>& decoded;
        Channel<Frame>& rendered;
        // Declared after the two workers, so this runs before they are destroyed, and the channels
        // they may be waiting on still exist. On a normal finish both channels have been ended
        // already.
        ~StopStages() {
            decoded.cancel();
            rendered.close();
        }
    } stopStages{decoded, rendered};
    // The encoder cancels its channel when it fails.
    auto failWithEncoderError = [&] {
        // The encoder is joined before its error is read, so the message is complete.
        decoded.cancel();
        encoder.join();
        progress.finish();
        fail(kExitOutput, encoder.error());
    };
    // Frames whose read-back is under way, oldest first; the oldest goes to the encoder once both
    // read-back buffers are in use, so the CPU never waits for the frame just drawn.
    std::deque<Frame> reading;
    // `reading` and the queue inside `readback` must advance in step: the front frame supplies the
    // index and time for the picture taken next. Each queue() therefore goes with one push_back,
    // and each take() with one pop_front.
    auto sendOldestRead = [&] {
        Frame f = std::move(reading.front());
        reading.pop_front();
        const bool taken =
            convertOnGLThread
                ? readback.take([&](const uint8_t* rgba, size_t) { f.encoderPicture = writer.convert(rgba); })
                : readback.take(f.pixels);
        if (!taken)
            fail(kExitRender, "frame " + std::to_string(f.index) + ": reading the picture back failed");
        // Fails only when the encoder has cancelled the channel after an error of its own.
        if (!rendered.push(std::move(f)))
            failWithEncoderError();
    };
    Frame in;
    // Tests the signal first, so after an interrupt no further frame is waited for. pop() answers
    // false once the decoder has closed the channel and it is empty.
    while (!gInterrupted.load() && decoded.pop(in)) {
        kfhost::updateTextureRGBA8(inputTex, in.pixels.data());
        if (convertOnGLThread)
            recycle(in.pixels);
        // Position within a bar of four beats, from 0 up to but not including 1. At 120 BPM, 3 s
        // are 6 beats or 1.5 bars, which gives 0.5.
        const double phase = std::fmod(in.seconds * double(bpm) / 60.0 / 4.0, 1.0);
        for (auto& job : jobs) {
            if (!job->active)
                continue;
            // Every frame starts from transparent black; otherwise whatever the plug-in leaves
            // undrawn or blends would show the frame before.
            kfhost::clearFramebuffer(job->fb, 0, 0, 0, 0);
            // Time and beat are set before the draw, and all instances get the same values, so the
            // cells of a sweep differ only by the swept parameter.
            job->instance->setTime(in.seconds);
            job->instance->setBeatInfo(bpm, static_cast<float>(phase));
            if (!job->instance->processFrame(inputTex.asInput(), job->fb.fbo)) {
                progress.finish();
                fail(kExitRender, "frame " + std::to_string(in.index) +
                                      ": the plug-in failed to process the frame (plugMain code 17)");
            }
        }
        // With stills alone, the frames between them are drawn but not read back.
        if (mainJob && (wantVideo || isStill(in.index))) {
            readback.queue(jobs[0]->fb.fbo);
            reading.push_back(std::move(in));
            // A frame is taken one read-back later: queueing frame 1 hands frame 0 to the encoder.
            // The last frame is still pending when the loop ends.
            if (readback.pending() == 2)
                sendOldestRead();
        }
        // All cells come from this one frame, read back directly since it happens once. From here
        // on the sweep's instances are out of use.
        if (sweep && in.index == *sheetFrame) {
            for (size_t c = 0; c < sheetCells.size(); ++c) {
                Job& job = *jobs[firstSweepJob + c];
                Image img(W, H);
                img.rgba = kfhost::readPixelsRGBA8(job.fb);
                kfhost::flipRowsRGBA8(img.rgba.data(), W, H);
                flattenOverBlack(img.rgba);
                sheetCells[c] = std::move(img);
                job.instance->deinstantiate();
                job.active = false;
            }
        }
        ++done;
        lastSeconds = in.seconds;
        progress.update(done);
    }
    // Fetches the read-back still pending after the last frame. An interrupted render skips this,
    // as its video is dropped anyway.
    while (!gInterrupted.load() && !reading.empty())
        sendOldestRead();
    // After an interrupt the decoder may be waiting on a full channel; without the cancel the join
    // would never return.
    decoded.cancel();
    decoder.join();
    progress.finish();
    if (!decoder.error().empty())
        fail(kExitInput, decoder.error());
    // close(), not cancel(): the encoder still works off the frames handed to it before it ends,
    // and the join waits for that.
    rendered.close();
    encoder.join();
    if (!encoder.error().empty())
        fail(kExitOutput, encoder.error());
    for (auto& job : jobs)
        job->instance->deinstantiate();

    // Comes after both workers have ended, so nothing is writing to the video while it is
    // abandoned. Stills already delivered stay. The message is printed here, so Failure is thrown
    // directly instead of through fail().
    if (gInterrupted.load()) {
        writer.abandon();
        std::fprintf(stderr, "filaro-render: interrupted after %lld frames%s\n", static_cast<long long>(done),
                     wantVideo ? "; the partial video was removed" : "");
        throw Failure{kExitInterrupted};
    }
    if (done == 0) {
        writer.abandon();
        fail(kExitInput, "the input ended before the first frame");
    }
    // The video ends one frame length after the last time stamp, so the last picture is shown as
    // long as the others: at 25 fps a last frame at 9.96 s gives an end of 10 s.
    if (wantVideo && !writer.finish(lastSeconds + 1.0 / fps))
        fail(kExitOutput, writer.error());
    std::string sheetNote;
    if (sweep) {
        // Possible when the length was unknown or only estimated. This is a warning, not a
        // failure: a video or stills made in the same run are kept and the exit code stays 0.
        if (sheetCells.empty() || sheetCells[0].width == 0) {
            std::fprintf(stderr,
                         "filaro-render: the input ended at frame %lld, before the sheet frame %lld; no "
                         "contact sheet\n",
                         static_cast<long long>(done), static_cast<long long>(*sheetFrame));
        } else {
            const std::string title =
                "Kerv Filaro  " + sweep->name + " sweep  frame " + std::to_string(*sheetFrame);
            Image sheet = makeContactSheet(sheetCells, sweep->labels, uint32_t(sheetWidth), title);
            if (!writePngAtomically(sheetPath, sheet, err))
                fail(kExitOutput, err);
            sheetNote = "; sweep sheet " + sheetPath;
        }
    }
    // Only --frames promises an exact number; for the other ways to set the length a shorter input
    // passes without remark.
    if (inputEnded && framesWanted && done < *framesWanted)
        std::fprintf(stderr, "filaro-render: the input ended after %lld of the %lld frames asked for\n",
                     static_cast<long long>(done), static_cast<long long>(*framesWanted));
    if (!quiet) {
        const double secs = progress.elapsedSeconds();
        std::string what;
        if (wantVideo)
            what = output + " (" + codecName(codec) + ")";
        if (stills)
            what += (what.empty() ? "" : "; ") + std::to_string(stills) + " stills in " + stillsDir + "/";
        // The note begins with "; " to follow other results. When the sheet is the only result,
        // substr(2) drops those two characters.
        if (!sheetNote.empty())
            what += what.empty() ? sheetNote.substr(2) : sheetNote;
        std::printf("filaro-render: %lld frames %ux%u at %.4g fps in %.1f s (%.1f fps) from %s -> %s\n",
                    static_cast<long long>(done), W, H, fps, secs, secs > 0 ? double(done) / secs : 0.0,
                    demo ? "the demo clip" : input.c_str(), what.c_str());
    }
    return kExitOk;
}

} // namespace

// Turns each way out of run() into an exit code. Failure has been reported before it was thrown,
// so it stays silent here; any other standard exception is printed and counts as a render failure.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "filaro-render: %s\n", e.what());
        return kExitRender;
    }
}

/*
 * Builds the RenderPlan in steps that rely on each other: planOptions reads the command line,
 * planParameters resolves the settings and the sweep against the plug-in's table, planInput fixes
 * size, rate and length, and planOutputs names and checks what will be written. Each step reads
 * what earlier ones stored in the plan, so the order matters; plan.pluginPath and plan.sound must
 * also be filled before planOutputs. Bad values end in fail() with an exit code, and the code
 * after such a call relies on it not returning. Options that merely have no effect get a warning
 * on stderr.
 */
#include "plan/RenderPlan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/Failure.h"
#include "common/Paths.h"
#include "pictures-in/DemoClip.h"
#include "pictures-in/VideoInput.h"

namespace filaro {
namespace {

std::optional<int64_t> parseCount(const std::string& text) {
    auto v = parseNumber(text);
    // The limits come before the cast, so the double converts exactly. Forms such as "1e3" pass as
    // 1000. The caller words the error.
    if (!v || *v != std::floor(*v) || *v < 1 || *v > 10000000)
        return std::nullopt;
    return static_cast<int64_t>(*v);
}

double parseFps(const std::string& text) {
    const std::optional<double> rate = parseFrameRate(text);
    if (!rate)
        fail(kExitUsage, "--fps: expected a frame rate above 0 and up to 1000 (such as 25, 29.97 or "
                         "30000/1001), got '" +
                             text + "'");
    return *rate;
}

double parseSeconds(const std::string& text) {
    auto v = parseNumber(text);
    // The upper limit of 86400 seconds, one day, bounds the frame count too: at 1000 frames a
    // second it comes to 86.4 million.
    if (!v || *v <= 0 || *v > 86400)
        fail(kExitUsage, "--seconds: expected a length above 0 seconds, got '" + text + "'");
    return *v;
}

float parseBpm(const std::string& text) {
    // "auto" is no number and would fail here, so parseSoundValues has to sort it out first.
    auto v = parseNumber(text);
    if (!v || *v < 1 || *v > 999)
        fail(kExitUsage, "--bpm: expected a tempo from 1 to 999 or auto, got '" + text + "'");
    return float(*v);
}

TempoRange parseTempoRange(const std::string& text) {
    const size_t colon = text.find(':');
    std::optional<double> slowest, fastest;
    if (colon != std::string::npos) {
        slowest = parseNumber(text.substr(0, colon));
        fastest = parseNumber(text.substr(colon + 1));
    }
    // Two limits and the ratio are enough to keep both ends in order and in range. 60:120 just
    // passes; 70:120 fails because 2 * 70 is 140. A range of at least an octave means a tempo
    // outside it can be doubled or halved into it, as 50 becomes 100 in 60:120.
    if (!slowest || !fastest || *slowest < 20 || *fastest > 400 || *fastest < 2 * *slowest)
        fail(kExitUsage, "--bpm-range: expected SLOWEST:FASTEST in BPM from 20 to 400, the fastest at least "
                         "twice the slowest (an octave), such as 60:120 or 120:240, got '" +
                             text + "'");
    return {*slowest, *fastest};
}

SoundSmoothing parseSmoothing(const std::string& text) {
    std::string attack, release;
    const size_t colon = text.find(':');
    std::optional<double> a, r;
    if (colon != std::string::npos) {
        a = parseNumber(text.substr(0, colon));
        r = parseNumber(text.substr(colon + 1));
    }
    // Zero is allowed for either time. An empty half, as in "0.01:", is no number and is refused.
    if (!a || !r || *a < 0 || *r < 0 || *a > 60 || *r > 60)
        fail(kExitUsage, "--audio-smooth: expected ATTACK:RELEASE in seconds from 0 to 60, such as 0.01:0.2, "
                         "got '" +
                             text + "'");
    return {*a, *r};
}

int64_t parseSheetFrame(const std::string& text) {
    auto v = parseNumber(text);
    // Frames count from 0 here, unlike --frames, which starts at 1. Whether the frame lies within
    // the render is checked in planSheet, once the length is known.
    if (!v || *v != std::floor(*v) || *v < 0 || *v > 10000000)
        fail(kExitUsage, "--sheet-frame: expected a frame number from 0, got '" + text + "'");
    return static_cast<int64_t>(*v);
}

// The values typed for the render's size, rate and length, checked in the order the options are listed.
void parseInputValues(const CommandLine& line, RenderPlan& plan) {
    std::string err;
    // An empty string stands for an option not given, here and for the values below, and leaves
    // the plan's own default in place.
    if (!line.size.empty() && !(plan.sizeAsked = parseSize(line.size, &err)))
        fail(kExitUsage, err);
    // Kept apart from the rate itself, because planInput later fills plan.fps from the input and
    // must still know whether the user chose it.
    plan.fpsGiven = !line.fps.empty();
    if (plan.fpsGiven)
        plan.fps = parseFps(line.fps);
    if (!line.frames.empty() && !(plan.framesWanted = parseCount(line.frames)))
        fail(kExitUsage,
             "--frames: expected a whole number of frames from 1 to 10000000, got '" + line.frames + "'");
    if (!line.seconds.empty())
        plan.secondsWanted = parseSeconds(line.seconds);
    if (!line.sheetFrame.empty())
        plan.sheetFrame = parseSheetFrame(line.sheetFrame);
    // Not guarded by a test for empty text: the codec's name goes through parseCodec on every run,
    // whether typed or a default.
    if (!parseCodec(line.codec, plan.codec))
        fail(kExitUsage, "--codec: unknown codec '" + line.codec + "'; choose h264, prores, png or ffv1");
}

// The tempo and the sound the parameters follow.
void parseSoundValues(const CommandLine& line, RenderPlan& plan) {
    // With "auto" the tempo in plan.beats is left as it was, and this flag is the only record of
    // the request.
    plan.bpmFromSound = line.bpm == "auto";
    if (!plan.bpmFromSound)
        plan.beats.bpm = parseBpm(line.bpm);
    if (!line.bpmRange.empty())
        plan.tempoRange = parseTempoRange(line.bpmRange);
    plan.audioPath = line.audio;
    if (!line.audioSmooth.empty())
        plan.smoothing = parseSmoothing(line.audioSmooth);
}

std::string expressionError(const kfhost::ParameterInfo& p, const std::string& text, const std::string& why) {
    // An option's text was tried as a label before it was read as an expression, so the message
    // gives both reasons: a mistyped label needs the choices, a mistyped formula needs FFmpeg's
    // message.
    if (p.isOption())
        return p.name + "=" + text + ": not a choice; choices: " + optionChoices(p) +
               "; as an expression: " + why;
    return p.name + "=" + text + ": " + why;
}

// The last --set of a parameter is the one that counts.
void forgetEarlierSettings(RenderPlan& plan, uint32_t index) {
    // Both lists are cleared, since a number may replace an expression and the reverse. After
    // Level=t and then Level=0.5, an entry left in `animated` would leave the parameter with two
    // sources. This keeps a parameter to at most one entry across the two lists.
    auto& settings = plan.settings;
    settings.erase(
        std::remove_if(settings.begin(), settings.end(), [&](const auto& s) { return s.index == index; }),
        settings.end());
    auto& animated = plan.animated;
    animated.erase(
        std::remove_if(animated.begin(), animated.end(), [&](const auto& a) { return a.index == index; }),
        animated.end());
}

// An expression that gives the same value for every frame is evaluated here, once.
void planExpression(RenderPlan& plan, const kfhost::ParameterInfo& p, ParamSetting setting) {
    std::string err;
    // Shared ownership, because AnimatedParameter holds its expression by shared_ptr and is copied
    // with the plan.
    std::shared_ptr<ParameterExpression> e = ParameterExpression::parse(setting.expression, &err);
    if (!e)
        fail(kExitUsage, expressionError(p, setting.expression, err));
    // The values are matched to the members by position, so a change to the order of
    // AnimatedParameter's fields must be made here as well.
    AnimatedParameter a{p.index, p.name, p.min, p.max, p.isOption(), p.defaultValue, setting.expression, e};
    if (!e->constant()) {
        plan.animated.push_back(std::move(a));
        return;
    }
    // All variables are passed as zero; a constant expression names none of them, so the result
    // does not depend on that.
    const double v = e->evaluate({});
    // For example 1/0. No setting is added, and planParameters has already removed earlier ones,
    // so the parameter falls back to its default and not to a value set before.
    if (!std::isfinite(v)) {
        std::fprintf(stderr, "filaro-render: %s=%s has no finite value; %s keeps its default\n",
                     p.name.c_str(), setting.expression.c_str(), p.name.c_str());
        return;
    }
    // Held to the range first, so that an option's rounded value can serve as the index of its
    // label. With a range of 0 .. 1, an expression giving 1.5 is stored as 1.
    setting.value = a.hold(v);
    if (p.isOption())
        setting.label = p.elements[size_t(setting.value)];
    // Tests the raw result, as the held value would always be in range and the warning would never
    // appear.
    if (!a.inRange(v))
        std::fprintf(stderr, "filaro-render: %s, outside %s; %s takes %s\n", a.gives(v).c_str(),
                     a.range().c_str(), p.name.c_str(),
                     p.isOption() ? setting.label.c_str() : formatValue(setting.value).c_str());
    plan.settings.push_back(setting);
}

void checkLengthKnown(const RenderPlan& plan) {
    // A total of -1 from framesOfInput means the length is unknown. That is only an error when an
    // animated parameter uses T; other renders go on.
    if (plan.total > 0)
        return;
    for (const auto& a : plan.animated)
        if (a.expression->uses(kVarLength))
            fail(kExitUsage,
                 a.name + "=" + a.text +
                     ": the input's length is not known, so T has no value; give --seconds or --frames");
}

int64_t framesOfInput(const RenderPlan& plan, const VideoInput* video) {
    // The first rule that applies wins: --frames, then --seconds, then the length of the demo clip
    // or the input. plan.fps must be settled before this runs.
    if (plan.framesWanted)
        return *plan.framesWanted;
    // At least one frame: 0.01 s at 25 frames a second is 0.25, which would round to 0.
    if (plan.secondsWanted)
        return std::max<int64_t>(1, std::llround(*plan.secondsWanted * plan.fps));
    // No video means the demo clip, which brings its own length.
    if (!video)
        return std::llround(DemoClip::kDefaultSeconds * plan.fps);
    // A still lasts one frame unless --frames or --seconds, handled above, asks for more.
    if (video->isStill())
        return 1;
    if (video->durationSeconds() > 0)
        return std::max<int64_t>(1, std::llround(video->durationSeconds() * plan.fps));
    return -1;
}

// The folder must exist and take new files.
void checkWritableFolder(const std::string& dir, const std::string& forWhat) {
    if (!isDirectory(dir))
        fail(kExitOutput, "cannot write " + forWhat + ": folder '" + dir + "' does not exist");
    // Creating a file in a folder takes search permission as well as write permission, hence both
    // flags.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        fail(kExitOutput, "cannot write " + forWhat + ": folder '" + dir + "' is not writable (" +
                              std::strerror(errno) + ")");
}

// The input's name without its extension, in the input's folder ('%' replaced, for sequence patterns).
std::string besideInput(const std::string& input) {
    // The slash is kept with the folder: "/clips/a.mov" gives "/clips/a". A name without a slash
    // gives no folder and so stays relative to the current one.
    const size_t slash = input.rfind('/');
    return (slash == std::string::npos ? std::string() : input.substr(0, slash + 1)) + stemOf(input);
}

// Refuses to replace an existing file without -y.
void checkTarget(const std::string& path, bool overwrite, const std::string& forWhat) {
    // Tested before existence, so that a folder is not answered with advice to add -y, which would
    // not help.
    if (isDirectory(path))
        fail(kExitUsage, forWhat + " '" + path + "' is a folder");
    if (fileExists(path) && !overwrite)
        fail(kExitUsage, "'" + path + "' already exists; add -y to overwrite it");
    checkWritableFolder(parentDir(path), forWhat + " '" + path + "'");
}

bool namesAPicture(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" || ext == "bmp";
}

void planVideo(RenderPlan& plan, const std::string& base) {
    // The default name is filled in before the checks, so it is held to the same rules as a typed
    // one, including the refusal to overwrite.
    if (plan.output.empty())
        plan.output = base + "." + containerFor(plan.codec);
    if (namesAPicture(plan.output))
        fail(kExitUsage,
             "--output '" + plan.output + "' names a picture; use --stills FOLDER for PNG stills");
    checkTarget(plan.output, plan.overwrite, "output");
}

void planSheet(RenderPlan& plan, const std::string& base) {
    // Takes its name from the video when there is one, so planVideo has to run first. With out.mp4
    // and a sweep of Density the sheet is out-sweep-Density.png.
    if (plan.sheetPath.empty())
        plan.sheetPath =
            (plan.wantVideo() ? withoutExtension(plan.output) : base) + "-sweep-" + plan.sweep->name + ".png";
    if (extensionOf(plan.sheetPath) != "png")
        fail(kExitUsage, "--sheet '" + plan.sheetPath + "': the contact sheet is a .png file");
    checkTarget(plan.sheetPath, plan.overwrite, "contact sheet");
    // The last frame by default: 99 for a render of 100 frames. With an unknown length it is frame
    // 0.
    if (!plan.sheetFrame)
        plan.sheetFrame = plan.total > 0 ? plan.total - 1 : int64_t(0);
    // Can be checked only when the length is known. For 100 frames, 99 passes and 100 is refused.
    if (plan.total > 0 && *plan.sheetFrame >= plan.total)
        fail(kExitUsage, "--sheet-frame " + std::to_string(*plan.sheetFrame) + " is past the last frame (" +
                             std::to_string(plan.total - 1) + ")");
}

// A file the render reads, and what it is to the user.
struct ReadFile {
    std::string path;
    std::string role;
};

// Every file the render reads: the input (each picture of a sequence), the --audio file and the plug-in.
std::vector<ReadFile> filesRead(const RenderPlan& plan) {
    std::vector<ReadFile> files;
    // The demo clip reads no input file, and a sequence is listed picture by picture below,
    // because its path is a pattern and not a file.
    if (!plan.isSequence() && !plan.demo())
        files.push_back({plan.input, "the input"});
    if (plan.isSequence())
        if (const auto numbers = findSequenceNumbers(plan.input))
            for (int n = numbers->first; n <= numbers->last; ++n)
                files.push_back({sequenceFileName(plan.input, n), "the input"});
    if (!plan.audioPath.empty())
        files.push_back({plan.audioPath, "the --audio file"});
    files.push_back({plan.pluginPath, "the plug-in"});
    return files;
}

// A render never writes over what it reads, as ffmpeg refuses to: the same file under any name or link,
// or a still in a folder that holds a file it reads under a still's name.
void refuseWritingWhatIsRead(const RenderPlan& plan) {
    for (const ReadFile& read : filesRead(plan)) {
        // A file that does not exist cannot be overwritten, which also passes over the gaps in a
        // sequence.
        if (read.path.empty() || !fileExists(read.path))
            continue;
        // Applies with -y as well: that option permits replacing an old output, not the source of
        // this render.
        for (const std::string* target : {&plan.output, &plan.sheetPath})
            if (!target->empty() && sameFile(read.path, *target))
                fail(kExitUsage, "'" + *target + "' is " + read.role +
                                     "; the render would write over what it reads, so give the output "
                                     "another name");
        // The stills' names are not known one by one here, so any file read from that folder under
        // a still's name counts as a clash. An input of shots/frame_000001.png with --stills shots
        // is refused.
        if (!plan.stillsDir.empty() && sameFile(parentDir(read.path), plan.stillsDir) &&
            isStillName(baseName(read.path)))
            fail(kExitUsage, "the stills would be written over " + read.role + " ('" + read.path +
                                 "'); choose another --stills folder");
    }
}

// The first still already in the folder, "" when there is none.
std::string firstStillIn(const std::string& folder) {
    std::string found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    // readdir returns entries in no set order, so this is the first one met and not the lowest
    // number; one example is enough for the message.
    while (dirent* e = ::readdir(dir)) {
        if (isStillName(e->d_name)) {
            // Copied before closedir, because d_name belongs to the open directory. Leaving by
            // break and not by return lets the folder be closed.
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void planStills(const RenderPlan& plan) {
    const std::string& folder = plan.stillsDir;
    // A folder that already exists is accepted whatever its name; only a new one named like a
    // picture is taken for a mistake.
    if (namesAPicture(folder) && !isDirectory(folder))
        fail(kExitUsage,
             "--stills '" + folder + "' names a picture; --stills takes the folder the stills go into");
    // mkdir creates just the last level, so a missing parent folder is an error. The mode 0777 is
    // still reduced by the user's umask.
    if (!isDirectory(folder) && ::mkdir(folder.c_str(), 0777) != 0)
        fail(kExitOutput, "cannot create the stills folder '" + folder + "': " + std::strerror(errno));
    checkWritableFolder(folder, "stills");
    // With -y, stills already there may be replaced, so the folder need not be searched.
    if (plan.overwrite)
        return;
    const std::string clash = firstStillIn(folder);
    if (!clash.empty())
        fail(kExitUsage, "'" + folder + "' already holds stills (" + clash + "); add -y to overwrite them");
}

// Options that change nothing in the combination given are told of once each.
void warnOfIdleOptions(const CommandLine& line, const RenderPlan& plan) {
    const auto warn = [](const std::string& what) {
        std::fprintf(stderr, "filaro-render: %s\n", what.c_str());
    };
    // given() asks about the option itself, so a default value causes no warning. plan.codec must
    // already be parsed, which is why planOptions calls parseInputValues first.
    if (line.given("--crf") && plan.codec != Codec::H264)
        warn("--crf does nothing with --codec " + line.codec + ": it sets H.264's quality");
    for (const char* option : {"--sheet", "--sheet-frame", "--sheet-width"})
        if (line.given(option) && !line.given("--sweep"))
            warn(std::string(option) + " does nothing without --sweep");
    for (const char* option : {"--stills-alpha", "--still-every"})
        if (line.given(option) && !line.given("--stills"))
            warn(std::string(option) + " does nothing without --stills");
}

// Frames go at 16 bits a value when the video keeps more than 8 of them: ProRes always (10), PNG and FFV1
// from an input deeper than 8 bits (16). Elsewhere the deep path would cost twice the processor time for
// levels an 8-bit file cannot hold: H.264 is 8-bit 4:2:0, as players expect, and stills are 8-bit.
bool keepsDeepFrames(const RenderPlan& plan) {
    // An 8-bit input to PNG or FFV1 stays at 8 bits, as does a render that writes only stills or a
    // sheet, whatever its input.
    return plan.wantVideo() &&
           (plan.codec == Codec::ProRes4444 || (plan.inputIsDeep && plan.codec != Codec::H264));
}

} // namespace

RenderPlan planOptions(const CommandLine& line) {
    RenderPlan plan;
    parseInputValues(line, plan);
    warnOfIdleOptions(line, plan);
    parseSoundValues(line, plan);
    plan.input =
        line.input == "-" || line.input == "pipe:" || line.input == "pipe:0" ? kStandardInput : line.input;
    plan.startNumber = line.startNumber;
    plan.deinterlace = !line.noDeinterlace;
    plan.demoAlpha = line.demoAlpha;
    plan.output = line.output;
    plan.crf = line.crf;
    plan.noAudio = line.noAudio;
    plan.stillsDir = line.stillsDir;
    plan.stillEvery = line.stillEvery;
    plan.stillsAlpha = line.stillsAlpha;
    plan.sheetPath = line.sheetPath;
    plan.sheetWidth = uint32_t(line.sheetWidth);
    plan.overwrite = line.overwrite;
    plan.quiet = line.quiet;
    plan.verbose = line.verbose;
    plan.progressLines = line.progressLines;
    return plan;
}

void planParameters(RenderPlan& plan, const CommandLine& line,
                    const std::vector<kfhost::ParameterInfo>& table) {
    std::string err;
    // Taken in the order typed, so that a later setting of the same parameter replaces the earlier
    // one.
    for (const auto& s : line.sets) {
        auto r = resolveSetting(table, s, &err);
        if (!r)
            fail(kExitUsage, err);
        // Done before either branch, since planExpression may add nothing at all and an old value
        // must not survive then.
        forgetEarlierSettings(plan, r->index);
        if (r->expression.empty())
            plan.settings.push_back(*r);
        else
            planExpression(plan, table[r->index], *r);
    }
    if (!line.sweep.empty() && !(plan.sweep = resolveSweep(table, line.sweep, &err)))
        fail(kExitUsage, err);
}

std::string settingError(const std::vector<kfhost::ParameterInfo>& table, const std::string& text) {
    std::string err;
    // Goes through the same steps as planParameters for one setting, but returns the message and
    // leaves any plan untouched. Expressions are only parsed, not evaluated, so one without a
    // finite value gives "" here.
    const auto r = resolveSetting(table, text, &err);
    if (!r)
        return err;
    if (!r->expression.empty() && !ParameterExpression::parse(r->expression, &err))
        return expressionError(table[r->index], r->expression, err);
    return "";
}

void planInput(RenderPlan& plan, const VideoInput* video) {
    // The size asked for comes first, then the input's, then the demo clip's. A null video means
    // the demo clip.
    plan.size = plan.sizeAsked ? *plan.sizeAsked
                : video        ? Size{video->width(), video->height()}
                               : Size{DemoClip::kDefaultWidth, DemoClip::kDefaultHeight};
    const Size& s = plan.size;
    // parseSize has already checked a typed size; this catches an input that is itself too small
    // or too large, which --size can still bring into range.
    if (s.width < kMinSide || s.height < kMinSide || s.width > kMaxSide || s.height > kMaxSide)
        fail(kExitUsage, "the input's size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                             " is outside " + std::to_string(kMinSide) + " .. " + std::to_string(kMaxSide) +
                             "; choose --size");
    // Has to come before the frame count, which multiplies seconds by this rate.
    if (plan.fps <= 0)
        plan.fps = video ? video->fps() : DemoClip::kDefaultFps;
    plan.total = framesOfInput(plan, video);
    // A typed --fps sets the spacing of the frames itself, and a still has no times to keep, so
    // both turn this off.
    plan.keepTimeStamps = video && !plan.fpsGiven && !video->isStill();
    plan.inputReadsOnce = video && video->readsOnce();
    plan.inputIsDeep = video && video->isDeep();
    plan.shown = video ? video->shown() : ShownShape{};
    // Comes last because it needs the total worked out above and the expressions from
    // planParameters.
    checkLengthKnown(plan);
}

bool isStillName(const std::string& name) {
    unsigned n = 0;
    char tail[8] = {};
    // At most six digits are read, so "frame_000012.png" matches while a seventh digit stands
    // where the point should be and fails. Reading four characters of the ending, not three, lets
    // "frame_1.png.bak" be told apart: its tail is "png.". The eight bytes of `tail` leave room
    // for the terminating zero.
    return std::sscanf(name.c_str(), "frame_%6u.%4s", &n, tail) == 2 && std::strcmp(tail, "png") == 0;
}

std::string videoContainer(const RenderPlan& plan) {
    if (!plan.wantVideo())
        return "";
    // Can be asked before planOutputs has named the file: the codec's container is the extension
    // planVideo will then add.
    return plan.output.empty() ? containerFor(plan.codec) : extensionOf(plan.output);
}

bool videoKeepsTurn(const RenderPlan& plan) {
    // Without a video the container is "", which matches neither name and gives false.
    const std::string container = videoContainer(plan);
    return container == "mp4" || container == "mov";
}

std::string outputBase(const RenderPlan& plan) {
    // The demo clip and standard input have no folder of their own, so their outputs go to the
    // current one. For a file, the "-filaro" ending keeps the default output from having the
    // input's name.
    return plan.demo()                    ? std::string("filaro-demo")
           : plan.input == kStandardInput ? std::string("stdin-filaro")
                                          : besideInput(plan.input) + "-filaro";
}

void planOutputs(RenderPlan& plan) {
    const std::string base = outputBase(plan);
    if (plan.wantVideo())
        planVideo(plan, base);
    if (plan.sweep)
        planSheet(plan, base);
    if (!plan.stillsDir.empty())
        planStills(plan);
    // Runs after the planners above, so that default names are compared as well as typed ones.
    refuseWritingWhatIsRead(plan);
    // Sound goes only into a video file, so renders of stills or a sheet alone leave it out even
    // when there is sound.
    plan.withAudio = plan.wantVideo() && !plan.noAudio && plan.sound.given();
    plan.frameBits = keepsDeepFrames(plan) ? 16 : 8;
}

} // namespace filaro

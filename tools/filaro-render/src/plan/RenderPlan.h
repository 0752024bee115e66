// The render the options ask for, worked out in stages before the first frame: the option values alone,
// then the plug-in's parameters, the input's size, rate and length, and last the files to write, each
// checked. A stage that finds something wrong ends the program through fail() with the exit code that
// says whose fault it is.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Image.h"
#include "kfhost/PluginLibrary.h"
#include "pictures-in/ImageSequence.h"
#include "plan/Codecs.h"
#include "plan/CommandLine.h"
#include "plan/ParameterExpressions.h"
#include "plan/RenderOptions.h"
#include "sound-in/SoundAnalysis.h"
#include "sound-in/SoundSource.h"

namespace filaro {

class VideoInput;

// The input FFmpeg's tools call "-" or "pipe:0": it is read through this name.
constexpr const char* kStandardInput = "/dev/stdin";

struct RenderPlan {
    // What goes in.
    std::string input; // "" for the built-in demo clip
    int startNumber = -1;
    bool deinterlace = true;
    bool inputReadsOnce = false; // a pipe: its sound cannot be read a second time
    float demoAlpha = 0.5f;
    std::optional<Size> sizeAsked;
    Size size;        // known once the input is planned
    ShownShape shown; // how players show the rendered pictures, known then too
    double fps = 0;   // 0 until then, unless --fps set it
    bool fpsGiven = false;
    std::optional<int64_t> framesWanted;
    std::optional<double> secondsWanted;
    int64_t total = -1; // frames at the host rate; -1: until the input ends
    // Without --fps a video keeps its own frames and their time stamps, constant or variable.
    bool keepTimeStamps = false;
    bool inputIsDeep = false; // its pictures hold more than 8 bits a value

    // What the plug-in is given.
    std::vector<ParamSetting> settings;      // once, before the first frame
    std::vector<AnimatedParameter> animated; // frame by frame
    std::optional<Sweep> sweep;
    BeatGrid beats; // the tempo given, or the beats of the sound with --bpm auto
    bool bpmFromSound = false;
    TempoRange tempoRange; // the octave --bpm auto reads the tempo in

    // The sound the parameters follow and the video carries.
    std::string audioPath; // --audio
    SoundSmoothing smoothing;
    SoundSource sound; // none for an image sequence without --audio

    std::string pluginPath; // the plug-in's file, as found

    // What comes out.
    std::string output;
    Codec codec = Codec::H264;
    int crf = 18;
    // Bits a value of the frames the instances draw and the video is made from: 16 when the video keeps more
    // than 8 of them, so that no level is lost on the way.
    int frameBits = 8;
    bool withAudio = false;
    std::string stillsDir;
    int stillEvery = 10;
    bool stillsAlpha = false;
    std::string sheetPath;
    std::optional<int64_t> sheetFrame;
    uint32_t sheetWidth = 320;
    bool noAudio = false, overwrite = false, quiet = false, verbose = false;
    bool progressLines = false; // progress as lines on standard error, terminal or not

    bool demo() const { return input.empty(); }
    // Bits a value of the input pictures as the decoder hands them over: 16 for a deep input whose frames
    // are deep, else 8.
    int inputBits() const { return inputIsDeep && frameBits > 8 ? 16 : 8; }
    // A video is written when --output asks for one, or when nothing else is asked for.
    bool wantVideo() const { return !output.empty() || (stillsDir.empty() && !sweep); }
    bool isSequence() const { return isSequencePattern(input); }
    // T of the expressions; not a number while the input's length is unknown.
    double lengthSeconds() const { return total > 0 ? double(total) / fps : std::nan(""); }
    // Whether some animated parameter follows the sound.
    bool soundDrives() const {
        for (const auto& a : animated)
            if (a.expression->usesSound())
                return true;
        return false;
    }
    // The main instance draws the frames the video and the stills show.
    bool mainJob() const { return wantVideo() || !stillsDir.empty(); }
    bool isStill(int64_t index) const { return !stillsDir.empty() && index % stillEvery == 0; }
    // Without video or stills only the sheet's frames are needed.
    bool sheetOnly() const { return !wantVideo() && stillsDir.empty() && sweep; }
    int64_t framesToRender() const { return sheetOnly() ? *sheetFrame + 1 : total; }
    // Where the decoder stops; -1: at the input's end. With its own time stamps a video runs to its end
    // or to --frames / --seconds, not to an estimate.
    int64_t frameLimit() const {
        return keepTimeStamps && !framesWanted && !sheetOnly() ? -1 : framesToRender();
    }
};

// The option values that need nothing else (exit code 2 for a bad one).
RenderPlan planOptions(const CommandLine& line);
// --set and --sweep against the plug-in's parameter table (exit code 2). A --set that is an expression
// becomes an animated parameter, or a plain setting when its value is the same for every frame.
void planParameters(RenderPlan& plan, const CommandLine& line,
                    const std::vector<kfhost::ParameterInfo>& table);
// What planParameters refuses in one --set value ("Name=value"): "" when it takes it.
std::string settingError(const std::vector<kfhost::ParameterInfo>& table, const std::string& text);
// Size, rate and length from the opened input; `video` is null for the demo clip. Exit code 2 when an
// expression asks for the length (T) of an input whose length is not known.
void planInput(RenderPlan& plan, const VideoInput* video);
// The video, stills folder and contact sheet: their names, and whether they can be written.
void planOutputs(RenderPlan& plan);
// Whether the name is one the stills take: "frame_000120.png".
bool isStillName(const std::string& name);
// The name a render's files start from without --output: "<input>-filaro" beside the input, or
// "filaro-demo".
std::string outputBase(const RenderPlan& plan);
// The video's container by its extension, --output's or the codec's own; "" without a video.
std::string videoContainer(const RenderPlan& plan);
// Whether the video's container keeps a picture's turn as a tag (MP4 and MOV do); if not, pictures stored
// turned are turned upright before the effect, as no player would turn them.
bool videoKeepsTurn(const RenderPlan& plan);

} // namespace filaro

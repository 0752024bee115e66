/*
 * Binds the command line's options to the fields of a CommandLine with CLI11, parses argv into
 * them and decides whether the program goes on. parseCommandLine first lets the add functions
 * declare the options; a field whose option is absent keeps its default from the struct. After a
 * successful parse it notes which options were typed, and only then can refuseUnsetValues tell a
 * typed value from a default. Help, a parse error or a refused value gives the caller an exit
 * code; otherwise it gets nothing and goes on with the filled fields.
 */
#include "plan/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <sstream>

#include "plan/RenderOptions.h"

namespace filaro {
namespace {

// The help lists the options in the order they are added here.
void addInputOptions(CLI::App& app, CommandLine& line) {
    // add_option keeps a reference to the field and writes through it during the parse, so `line`
    // has to outlive the app. Nothing here looks at whether a path exists.
    app.add_option("-i,--input", line.input,
                   "video file or image sequence (e.g. frames_%04d.png); default: the demo clip")
        ->option_text("PATH");
    app.add_option("-o,--output", line.output,
                   "video file to write (.mp4, .mov, .mkv); default: <input>-filaro beside the input, or "
                   "filaro-demo, with the codec's container (.mp4 for h264, .mov for prores and png, .mkv "
                   "for ffv1)")
        ->option_text("PATH");
    app.add_flag("-y,--overwrite", line.overwrite, "replace existing output files");
    app.add_flag("--no-audio", line.noAudio, "leave the input's sound out of the video");
    app.add_option("--audio", line.audio,
                   "sound for the expressions to follow and, unless --no-audio, for the video instead of "
                   "the input's")
        ->option_text("PATH");
    app.add_option("--audio-smooth", line.audioSmooth,
                   "how fast rms, bass, mid and high rise and fall, in seconds (default 0.01:0.2)")
        ->option_text("ATTACK:RELEASE");
    // The check runs on typed values only: the default -1, which stands for the lowest number in
    // the folder, lies outside the range and so cannot be typed, yet stays in place when the
    // option is absent. The upper bound of nine digits fits a 32-bit int.
    app.add_option("--start-number", line.startNumber,
                   "first number of an image sequence (default: the lowest in its folder)")
        ->option_text("N")
        ->check(CLI::Range(0, 999999999));
    app.add_flag("--no-deinterlace", line.noDeinterlace,
                 "keep the two fields of interlaced video as they are (default: joined by FFmpeg's bwdif)");
    // Size, rate, frame count and length are bound to strings and have no check, so `--frames abc`
    // passes the parse; whoever turns the text into a number has to refuse it.
    app.add_option("--size", line.size,
                   "render size (default: the input's size; demo 640x360); another shape stretches the "
                   "picture, whose pixels keep the input's shape")
        ->option_text("WxH");
    app.add_option("--fps", line.fps,
                   "host frame rate (default: the input's; demo 30); sets image-sequence rate")
        ->option_text("RATE");
    // Added before --seconds, which needs this pointer for its excludes(). Typing both, as in
    // `--frames 100 --seconds 4`, is a parse error and ends in kExitUsage.
    auto* framesOpt = app.add_option("--frames", line.frames,
                                     "number of frames to render (default: the whole input; or --seconds)")
                          ->option_text("N");
    app.add_option("--seconds", line.seconds, "length to render, in seconds (or --frames)")
        ->option_text("S")
        ->excludes(framesOpt);
}

void addPluginOptions(CLI::App& app, CommandLine& line) {
    // An option bound to a vector would take all the words that follow it. With
    // allow_extra_args(false) each --set takes one: `--set Density=80 --set Material=Sparks` gives
    // two entries, while in `--set Density=80 Material=Sparks` the second word is refused as an
    // extra argument.
    app.add_option("--set", line.sets,
                   "Name=value, by parameter name or display name; options by label "
                   "(e.g. --set Density=80 --set Material=Sparks); or Name=expression, evaluated for "
                   "every frame (e.g. --set \"Glow=0.5+0.4*sin(2*PI*t)\"); repeatable")
        ->allow_extra_args(false)
        ->option_text("NAME=VALUE");
    // Unlike --help, this flag does not end the parse: it is only stored, as are --list-devices
    // and --version, and the caller has to act on it.
    app.add_flag("--list-params", line.listParams, "print the parameter table a host sees and exit");
    app.add_option("--plugin", line.plugin, "plug-in library (default: beside the program, or the build's)")
        ->option_text("PATH");
}

void addVideoAndStillsOptions(CLI::App& app, CommandLine& line) {
    // Any word is accepted here. parseCodec takes more spellings than the help names, such as
    // x264, avc and prores_ks, so a membership check at this point would have to list those too.
    app.add_option("--codec", line.codec,
                   "h264 (default, 8-bit), prores (ProRes 4444, 10-bit, keeps alpha), png (PNG in "
                   "MOV, keeps alpha), ffv1 (lossless, keeps alpha); png and ffv1 keep 16 bits of an "
                   "input deeper than 8")
        ->option_text("NAME");
    app.add_option("--crf", line.crf, "H.264 quality (0-51, lower is better; default 18)")
        ->option_text("Q")
        ->check(CLI::Range(0, 51));
    app.add_option(
           "--stills", line.stillsDir,
           "write PNG stills into this folder (created if missing), upright and in the display aspect, as "
           "players show the video")
        ->option_text("DIR");
    app.add_flag("--stills-alpha", line.stillsAlpha,
                 "stills keep the plug-in's alpha (straight colour); default: shown "
                 "over black, as in the H.264 video");
    // The lower bound keeps the step from being 0. With the default 10 the stills are frames 0,
    // 10, 20 and so on; a step longer than the render leaves frame 0 alone.
    app.add_option("--still-every", line.stillEvery,
                   "a still every N frames (default 10), starting with frame 0")
        ->option_text("N")
        ->check(CLI::Range(1, 1000000));
}

void addSweepOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--sweep", line.sweep,
                   "contact sheet sweeping one parameter: Name=min:max:count "
                   "(e.g. Density=5:200:6), or for options Name=all / Name=Label,Label")
        ->option_text("NAME=MIN:MAX:COUNT");
    // The sheet options are not tied to --sweep by needs(), so they parse without it.
    app.add_option("--sheet", line.sheetPath, "contact sheet file (default: <output>-sweep-<Name>.png)")
        ->option_text("PATH");
    // Kept as text, so that the empty default can be told from a typed frame 0.
    app.add_option("--sheet-frame", line.sheetFrame,
                   "frame shown on the sheet (default: the last rendered frame)")
        ->option_text("N");
    app.add_option("--sheet-width", line.sheetWidth, "width of one sheet cell in pixels (default 320)")
        ->option_text("PX")
        ->check(CLI::Range(16, 8192));
}

void addHostOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--demo-alpha", line.demoAlpha,
                   "background coverage of the demo clip's alpha matte (0-1, default 0.5)")
        ->option_text("A")
        ->check(CLI::Range(0.0, 1.0));
    // The field is a string because it holds a number or a word. The two checks are joined by
    // "or": 128.5 passes the range, "auto" fails it as no number but passes as a member, and 0.5
    // fails both, which is a parse error.
    app.add_option("--bpm", line.bpm,
                   "host tempo sent as beat info, 1 to 999 (default 120); auto: the tempo and beats of the "
                   "sound, found reliably from 80 to 155 BPM")
        ->option_text("BPM|auto")
        ->check(CLI::Range(1.0, 999.0) | CLI::IsMember({"auto"}));
    app.add_option("--bpm-range", line.bpmRange,
                   "the octave --bpm auto reads the tempo in, such as 60:120 for a slow song or 120:240 "
                   "for a fast one (default 80:160)")
        ->option_text("SLOWEST:FASTEST");
    app.add_flag("--list-devices", line.listDevices, "print the GL devices with their renderers and exit");
    // A negative number passes the parse on purpose of the exit code: refuseUnsetValues answers it
    // with kExitDevice, where a CLI::Range check would end in kExitUsage.
    app.add_option("--device", line.device,
                   "render on this GL device from --list-devices (default: a GPU when there is one)")
        ->option_text("N");
    app.add_flag("-q,--quiet", line.quiet, "no progress bar, no summary and none of FFmpeg's own lines");
    app.add_flag(
        "-v,--verbose", line.verbose,
        "show the GL renderer in use, the plug-in's log lines and, after the render, the value each animated "
        "parameter held every second");
    // For a program that runs the renderer and shows its progress (the preview's Render button): not
    // listed in the help.
    app.add_flag("--progress-lines", line.progressLines)->group("");
    app.add_flag("--version", line.version, "print the version and exit");
}

void addPreviewOptions(CLI::App& app, CommandLine& line) {
    app.add_flag("--preview", line.preview,
                 "instead of rendering, serve a page on 127.0.0.1 to tune the parameters on the clip, with "
                 "the command that renders the look and a Render button");
    app.add_option("--port", line.port, "the preview's port (default 8642; 0: any free port)")
        ->option_text("N")
        ->check(CLI::Range(0, 65535));
    app.add_option("--preview-size", line.previewSize,
                   "the box the preview's picture is fitted into (default 640x360; never enlarged)")
        ->option_text("WxH");
}

// The lines are broken by hand to the 104 columns from which Help works out its own width. The
// exit codes are written out as digits, so a change to the kExit constants has to be repeated
// here.
constexpr const char* kFooter =
    "Exit codes: 0 done, 1 render failure, 2 bad usage (options, parameters, existing output without "
    "-y),\n"
    "3 input cannot be read, 4 output cannot be written, 5 plug-in does not load or the GL device is "
    "missing\nor unusable, 130 interrupted (Ctrl-C), 143 terminated, 129 hung up.\n"
    "The renderer runs the plug-in's clock on host time, which advances at the frame rate, so two renders\n"
    "with the same options are the same frame for frame; there is nothing to set for it.\n"
    "Expressions (FFmpeg's syntax) may use t (seconds), n (frame number), T (length of the render in\n"
    "seconds), beatpos (the bar phase sent to the plug-in) and the sound of this frame: rms (loudness),\n"
    "bass (20-250 Hz), mid (250 Hz-4 kHz), high (above 4 kHz), each 0 to 1, and beat (1 at a hit,\n"
    "falling to 0 in 0.2 s). Values are held to the parameter's range, which is said once; an option's\n"
    "index is rounded.\n";

// The help as a person reads it: "-i, --input PATH" and the value's name alone, its range and the options
// it excludes said in its description (the option_text of each option), not in the parser's notation;
// descriptions wrapped to the width of the text below them.
class Help : public CLI::Formatter {
public:
    // The base class joins the names with bare commas; "-i,--input" becomes "-i, --input".
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        return CLI::detail::find_and_replace(Formatter::make_option_name(option, positional), ",", ", ");
    }
    // Fills lines greedily with whole words. Reading by words also turns any line break or run of
    // spaces in a description into one space, so a description cannot force its own breaks.
    std::string make_option_desc(const CLI::Option* option) const override {
        constexpr size_t kWidth = 104 - 30; // the footer's width less the names' column
        std::istringstream words(option->get_description());
        std::string text, line;
        for (std::string word; words >> word;) {
            // The 1 is the space before the word: after 70 characters a word of 3 still fits (70 +
            // 1 + 3 = 74), one of 4 starts a new line. The test for an empty line lets a word
            // longer than the width stand uncut on its own line instead of leaving a blank one
            // before it.
            if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return text + line;
    }
};

// Values that would silently mean the default when typed.
std::optional<int> refuseUnsetValues(const CommandLine& line) {
    // An unset shell variable; without --input the demo clip is rendered.
    if (line.given("--input") && line.input.empty()) {
        // An absent --input and `--input ""` both leave the field empty; only the set of typed
        // options tells them apart.
        std::fputs("filaro-render: --input: the name is empty\n", stderr);
        return kExitUsage;
    }
    // -1 stands for "any device" inside; typed, it is a device that does not exist.
    if (line.given("--device") && line.device < 0) {
        std::fprintf(stderr,
                     "filaro-render: no GL device %d; 'filaro-render --list-devices' lists the devices\n",
                     line.device);
        return kExitDevice;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app{"Renders a clip through the Kerv Filaro FFGL plug-in (headless OpenGL, as a VJ host does).\n"
                 "Without --input it renders the built-in demo clip.",
                 "filaro-render"};
    app.formatter(std::make_shared<Help>());
    app.set_help_flag("-h,--help", "print this help and exit");
    addInputOptions(app, line);
    addPluginOptions(app, line);
    addVideoAndStillsOptions(app, line);
    addSweepOptions(app, line);
    addHostOptions(app, line);
    addPreviewOptions(app, line);
    app.footer(kFooter);
    try {
        // parse() reports help and errors alike by throwing. Some fields may already be written by
        // then, so `line` is not to be used once an exit code is returned.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first; after the general
        // one, --help would be reported as a usage error.
        std::fputs(app.help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "filaro-render: %s\nRun 'filaro-render --help' for the options.\n", e.what());
        return kExitUsage;
    }
    // get_name() gives the long name even when the short one was typed: `-i clip.mp4` is noted as
    // "--input". given() therefore has to be asked with the long form, dashes included.
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0)
            line.typed.insert(option->get_name());
    return refuseUnsetValues(line);
}

} // namespace filaro

/*
 * Makes the argument list of a render and its form as a shell command. freeOutputName() picks the
 * video's name and renderArguments() puts it last in the list; a child process can take that list
 * as it is, while shellCommand() quotes the same words for a terminal.
 */
#include "preview/RenderCommand.h"

#include <algorithm>

#include "common/Paths.h"
#include "out/VideoOutput.h"

namespace filaro {
namespace {

// The options given to the preview that shape a render, as typed.
std::vector<std::pair<const char*, std::string>> renderOptions(const CommandLine& line) {
    return {{"--plugin", line.plugin},
            {"--start-number", std::to_string(line.startNumber)},
            {"--size", line.size},
            {"--fps", line.fps},
            {"--frames", line.frames},
            {"--seconds", line.seconds},
            {"--audio", line.audio},
            {"--audio-smooth", line.audioSmooth},
            {"--bpm", line.bpm},
            {"--bpm-range", line.bpmRange},
            {"--demo-alpha", std::to_string(line.demoAlpha)},
            {"--codec", line.codec},
            {"--crf", std::to_string(line.crf)},
            {"--device", std::to_string(line.device)}};
}

bool shellSafe(const std::string& word) {
    // An empty word counts as unsafe because it would vanish from the command without quotes.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string("-_./=:,+%@").find(c) != std::string::npos;
    });
}

std::string quoted(const std::string& word) {
    if (shellSafe(word))
        return word;
    std::string q = "'";
    // Nothing is special inside single quotes but the quote itself, so it closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::vector<std::string> renderArguments(const CommandLine& line, const std::vector<std::string>& sets,
                                         const std::string& output) {
    std::vector<std::string> args;
    if (!line.input.empty())
        args.insert(args.end(), {"-i", line.input});
    for (const auto& [option, value] : renderOptions(line))
        if (line.given(option))
            args.insert(args.end(), {option, value});
    for (const char* flag : {"--no-deinterlace", "--no-audio"})
        if (line.given(flag))
            args.push_back(flag);
    // These are the caller's values; line.sets is not added, or texts since changed on the page
    // would come back.
    for (const std::string& s : sets)
        args.insert(args.end(), {"--set", s});
    args.insert(args.end(), {"-o", output});
    return args;
}

std::string shellCommand(const std::vector<std::string>& args) {
    std::string command = "filaro-render";
    for (const std::string& a : args)
        command += " " + quoted(a);
    return command;
}

std::string freeOutputName(const RenderPlan& plan, const CommandLine& line,
                           const std::vector<std::string>& taken) {
    const bool given = !line.output.empty();
    const std::string base = given ? withoutExtension(line.output) : outputBase(plan);
    const std::string extension = given ? extensionOf(line.output) : containerFor(plan.codec);
    std::string name = base + "." + extension;
    // With out.mp4 on disk and out-2.mp4 in `taken`, the answer is out-3.mp4. `taken` covers a
    // render that has not created its file yet.
    for (int n = 2; fileExists(name) || std::count(taken.begin(), taken.end(), name); ++n)
        name = base + "-" + std::to_string(n) + "." + extension;
    return name;
}

} // namespace filaro

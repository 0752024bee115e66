// The filaro-render command that renders what the preview shows: the input and the options given to the
// preview that a render takes, every --set the page made, and a video name no file has yet.
#pragma once

#include <string>
#include <vector>

#include "plan/CommandLine.h"
#include "plan/RenderPlan.h"

namespace filaro {

// The arguments after the program's name.
std::vector<std::string> renderArguments(const CommandLine& line, const std::vector<std::string>& sets,
                                         const std::string& output);
// "filaro-render ARGS...", each word quoted where a POSIX shell would read it otherwise.
std::string shellCommand(const std::vector<std::string>& args);
// --output, else the render's own default name, with -2, -3, ... before the extension while a file of
// that name exists or `taken` says so.
std::string freeOutputName(const RenderPlan& plan, const CommandLine& line,
                           const std::vector<std::string>& taken);

} // namespace filaro

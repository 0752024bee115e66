// filaro-render --preview: the clip through the plug-in in a browser page, the parameters on sliders and in
// expressions, and the command (and a Render button) that renders the look the page shows.
#pragma once

#include "plan/CommandLine.h"

namespace filaro {

// Serves the page until Ctrl-C: exit code 0 then. Before the server starts, the exit codes of a render
// (3 for an input that cannot be read, 5 for the plug-in, 2 for bad options), and 2 for a port in use.
int runPreview(const CommandLine& line);

} // namespace filaro

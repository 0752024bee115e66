// The end of a render: the video finished, or removed when the render was interrupted or drew nothing; the
// contact sheet; the notes and the summary line on what was made.
#pragma once

#include "run/FramePipeline.h"

namespace filaro {

// Answers the exit code: 0, or the signal's (130 for Ctrl-C) when interrupted; other failures end the program
// through fail().
int finishRender(const RenderStages& stages, const RenderedFrames& frames);

} // namespace filaro

// The render plan's sound: where the sound the parameters follow and the video carries comes from (the
// --audio file, the input file, or the demo clip's own), whether it is there for the expressions that
// follow it, and the tempo when --bpm auto asks for it.
#pragma once

#include "plan/RenderPlan.h"

namespace filaro {

class VideoInput;

// After the input is planned, before any output is made. Exit code 3 when the --audio file or the sound
// the plan needs cannot be read, 2 when an expression or --bpm auto follows a sound the clip does not have.
void planSound(RenderPlan& plan, const VideoInput* video);

} // namespace filaro

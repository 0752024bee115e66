// Ctrl-C and SIGTERM end a render between frames: the GL thread stops drawing, and the render ends with
// exit code 130 after removing its partial video.
#pragma once

namespace filaro {

void catchInterruptions();
bool interrupted();

} // namespace filaro

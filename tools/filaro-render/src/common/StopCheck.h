// What FFmpeg asks while it waits on a slow input: whether to give up, so that an interrupted render does not
// wait for data that may never come.
#pragma once

namespace filaro {

// True: the wait ends, and the read fails.
using StopCheck = bool (*)();

} // namespace filaro

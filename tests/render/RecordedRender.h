// What the stand-in plug-in was sent, as it records it.
#pragma once

#include "RenderTestSupport.h"

namespace rendertest {

// One frame as the stand-in plug-in saw it.
struct Sent {
    double time, bpm, barPhase, level, pick;
    int sets; // parameter changes since the frame before
};

// Renders through the stand-in plug-in, which records what each of its instances was sent for every frame.
class RecordedRender : public Render {
protected:
    // A 64x36 video of the arguments' render; `sent` then holds the frames of every instance in the order
    // they were drawn.
    Result record(const std::vector<std::string>& args);

    std::vector<Sent> sent;
};

} // namespace rendertest

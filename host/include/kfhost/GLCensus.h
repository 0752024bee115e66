// Live GL objects of every kind on the current context, counted before and after a plug-in's work to show
// that it gave back every object it made.
#pragma once

#include <string>

namespace kfhost {

struct GLObjectCensus {
    int programs = 0;
    int shaders = 0;
    int textures = 0;
    int framebuffers = 0;
    int renderbuffers = 0;
    int vertexArrays = 0;
    int buffers = 0;
    int queries = 0;

    bool operator==(const GLObjectCensus& o) const;
    bool operator!=(const GLObjectCensus& o) const { return !(*this == o); }
    // "programs 12, shaders 0, ..."
    std::string describe() const;
};

// Counts by asking glIs* of every name the context can have handed out. Framebuffers, vertex arrays and
// queries belong to one context; the other kinds to its share group. Objects count once they were bound
// (queries once begun), as the driver only then makes them.
GLObjectCensus takeGLObjectCensus();

} // namespace kfhost

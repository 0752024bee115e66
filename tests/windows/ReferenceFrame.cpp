// Renders the moving fixture through the Linux library and writes its last frame for the Windows tests.
// Usage: kf_reference_frame OUTPUT_FILE (with FX_DEMO_CLOCK set).
#include "MovingFixture.h"

#include <kfhost/GLContext.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    if (!context.ok() || !library.ok()) {
        std::fprintf(stderr, "%s%s\n", context.error().c_str(), library.error().c_str());
        return 1;
    }
    std::string error;
    const kftest::Frame frame = kftest::RenderMovingFixture(library, error);
    if (frame.rgba.empty() || !kftest::WriteFrame(argv[1], frame)) {
        std::fprintf(stderr, "no reference frame: %s\n",
                     error.empty() ? "cannot write the file" : error.c_str());
        return 1;
    }
    return 0;
}

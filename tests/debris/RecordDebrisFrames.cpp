// Writes the reference pictures of every debris material into a folder, drawn by the plug-in
// library given (by default the one built with this program).
// Usage: kf_record_debris_frames FOLDER [LIBRARY]
#include "DebrisClip.h"

#include <kfhost/GLContext.h>
#include <kfhost/Png.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [LIBRARY]\n", argv[0]);
        return 2;
    }
    setenv("FX_DEMO_CLOCK", "1", 1);
    kfhost::GLContext context;
    kfhost::PluginLibrary library(argc == 3 ? argv[2] : KF_PLUGIN_PATH);
    if (!context.ok() || !library.ok()) {
        std::fprintf(stderr, "%s%s\n", context.error().c_str(), library.error().c_str());
        return 1;
    }
    for (const kftest::DebrisMaterialOption& material : kftest::AllDebrisMaterials()) {
        std::string error;
        const kftest::StackedFrames frames = kftest::RenderDebrisClip(library, material, error);
        const std::string path = std::string(argv[1]) + "/" + material.name + ".png";
        if (frames.rgba.empty() || !kfhost::writePng(path, frames.width, frames.height, frames.rgba, true)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "cannot write" : error.c_str());
            return 1;
        }
    }
    return 0;
}

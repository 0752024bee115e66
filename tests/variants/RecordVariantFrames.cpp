// Writes the reference pictures of every switch combination into a folder.
// Usage: kf_record_variant_frames FOLDER
#include "VariantClip.h"

#include <kfhost/GLContext.h>
#include <kfhost/Png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Set before the library loads or any clip renders, so the look's clock follows host time and
    // a second recording draws the same pictures.
    setenv("FX_DEMO_CLOCK", "1", 1);
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    if (!context.ok() || !library.ok()) {
        std::fprintf(stderr, "%s%s\n", context.error().c_str(), library.error().c_str());
        return 1;
    }
    std::vector<kftest::Switches> all = kftest::AllSwitchCombinations();
    for (const kftest::Switches& large : kftest::LargeInertiaCombinations())
        all.push_back(large);
    // The first failure ends the run with exit code 1; pictures written before it stay in the
    // folder.
    for (const kftest::Switches& switches : all) {
        std::string error;
        const kftest::StackedFrames frames = kftest::RenderVariantClip(library, switches, error);
        const std::string path = std::string(argv[1]) + "/" + kftest::ReferenceName(switches);
        // An empty picture counts as a failed render, with the reason in error. If error is empty
        // too, the write is blamed, hence the fallback text.
        if (frames.rgba.empty() || !kfhost::writePng(path, frames.width, frames.height, frames.rgba, true)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "cannot write" : error.c_str());
            return 1;
        }
    }
    return 0;
}

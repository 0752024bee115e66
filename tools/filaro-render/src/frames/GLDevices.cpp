/*
 * Turns a device number into context options, lists the devices and judges whether a new context
 * is usable. Listing makes a real context on each device in turn, since the renderer's name comes
 * from the context and not from the device record.
 */
#include "frames/GLDevices.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/Failure.h"
#include "plan/RenderOptions.h"

namespace filaro {

kfhost::GLContext::Options contextOptions(int device) {
    kfhost::GLContext::Options options;
    options.device = device;
    return options;
}

int printDevices() {
    std::string error;
    const std::vector<kfhost::GLDevice> devices = kfhost::listGLDevices(&error);
    if (devices.empty())
        fail(kExitDevice, "no GL devices to list: " + error);
    for (const kfhost::GLDevice& d : devices) {
        kfhost::GLContext::Options options;
        options.device = d.index;
        // Lives for one pass of the loop, so contexts do not pile up. A device that gives none is
        // still listed, with its error in place of the renderer.
        kfhost::GLContext ctx(options);
        std::string line = ctx.ok() ? ctx.rendererString() : "unusable: " + ctx.error();
        if (d.software)
            line += " (software)";
        if (!d.node.empty())
            line += " " + d.node;
        std::printf("%d  %s\n", d.index, line.c_str());
    }
    return kExitOk;
}

void checkContext(const kfhost::GLContext& context, int device, bool verbose) {
    // A device asked for by number is tested first, as its failure has its own exit code and a
    // hint.
    if (!context.ok() && device != kfhost::GLContext::kAnyDevice)
        fail(kExitDevice, context.error() + "; 'filaro-render --list-devices' lists the devices");
    if (!context.ok())
        fail(kExitRender, "cannot create a headless OpenGL 4.1 core context: " + context.error());
    if (verbose)
        std::fprintf(stderr, "filaro-render: GL renderer %s (%s)\n", context.rendererString().c_str(),
                     context.versionString().c_str());
}

} // namespace filaro

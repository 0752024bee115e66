// The host side of the plugMain fuzz target: two EGL contexts, each with a host framebuffer, input
// textures of every shape a host hands over and a neighbour instance that must keep working, and the
// checks a host would make after every call.
#pragma once

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/GLState.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <memory>
#include <string>

namespace kffuzz {

// Stops the run with a message: a finding of the fuzzer.
[[noreturn]] void Finding(const std::string& what);

struct ContextRig {
    explicit ContextRig(const kfhost::PluginLibrary& library);

    kfhost::GLContext context;
    kfhost::Framebuffer hostFramebuffer;
    kfhost::Texture picture;      // 64 x 36, what hosts usually send
    kfhost::Texture padded;       // a 60 x 30 picture in a 64 x 64 allocation
    kfhost::Texture floatPicture; // RGBA32F
    uint32_t deletedTexture = 0;  // a name the host made and deleted again
    kfhost::HostInstance neighbour;
    kfhost::GLObjectCensus census; // with only the neighbour alive

    // Makes the context current with a host's clean state: its framebuffer bound, the viewport given.
    void BindHostState(const int viewport[4]);
    // Leaves a program, a vertex array and textures of the host's own bound, as careless hosts do.
    void BindCarelessHostState();
    // The neighbour renders one frame, which must succeed and hand back the host's state.
    void CheckNeighbourRenders();

private:
    uint32_t hostProgram_ = 0;
    uint32_t hostVertexArray_ = 0;
};

// Compares the state after a plugMain call with the state before it, as a host expects it back:
// its framebuffers and viewport, blend, depth and cull untouched, unit 0 active, and no program, vertex
// array or texture of the plug-in's left bound (the host's own may remain where the plug-in did nothing).
void CheckHostStateAfter(const kfhost::GLStateSnapshot& before, const char* call);

// No GL error may be left behind by a call.
void CheckNoGLError(const char* call);

} // namespace kffuzz

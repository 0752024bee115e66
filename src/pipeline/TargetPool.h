// Offscreen main-pass targets shared by every instance on a GL context: many instances at one
// output size cost one texture. Instances on several host threads, each with its own context, may
// acquire and release at the same moment, so the pool is locked.
#pragma once

#include "gl/RenderTarget.h"

namespace kf {

struct PoolEntry {
    void* handle; // the current context's handle when it was made: all a steady frame compares
    int width;
    int height;
    GLenum format;
    int references;
    gl::RenderTarget target; // its context's key tells it from a newcomer given the same handle
};

// One borrowed target: empty, or a counted reference to a pool entry.
class PoolSlot {
public:
    PoolSlot() = default;
    PoolSlot(const PoolSlot&) = delete;
    PoolSlot& operator=(const PoolSlot&) = delete;
    ~PoolSlot() = default; // GL release happens in Release(), on the host's context

    // Holds a live GL_RGBA8 target of this size on the current context; false when none can be made.
    bool Acquire(int width, int height);
    void Release();

    const gl::RenderTarget* Target() const { return entry_ ? &entry_->target : nullptr; }

private:
    void ReleaseLocked();

    PoolEntry* entry_ = nullptr;
};

} // namespace kf

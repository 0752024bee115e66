/*
 * Intercepts glTexImage2D for the test program and hands each call on to the next definition of
 * that name. The scope class only raises and lowers a flag. While it is up, RGBA allocations of
 * floats or bytes without data get a bright junk buffer in place of null.
 */
#include "DirtyTextureMemory.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

namespace {

bool dirty = false;

} // namespace

ScopedDirtyTextureMemory::ScopedDirtyTextureMemory() {
    dirty = true;
}
ScopedDirtyTextureMemory::~ScopedDirtyTextureMemory() {
    dirty = false;
}

// Takes the place of the driver's entry point for the whole test program, plug-in code included.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    using Entry = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    static const auto driver = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glTexImage2D"));
    // Both buffers outlive the if block, because pixels may point into one of them until the
    // driver call returns.
    std::vector<float> junkFloats;
    std::vector<uint8_t> junkBytes;
    if (dirty && !pixels && format == GL_RGBA) {
        const size_t values = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        if (type == GL_FLOAT)
            pixels = (junkFloats = std::vector<float>(values, 0.9f)).data();
        else if (type == GL_UNSIGNED_BYTE)
            pixels = (junkBytes = std::vector<uint8_t>(values, 230)).data();
    }
    driver(target, level, internalformat, width, height, border, format, type, pixels);
}

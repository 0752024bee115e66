// Some drivers give a new texture the memory a previous user left behind; Mesa's llvmpipe zeroes
// it, which would hide every read of a target before anything was drawn there. While one of these
// lives, every texture allocated without data in this test program is filled with bright junk.
#pragma once

class ScopedDirtyTextureMemory {
public:
    ScopedDirtyTextureMemory();
    ~ScopedDirtyTextureMemory();
    ScopedDirtyTextureMemory(const ScopedDirtyTextureMemory&) = delete;
    ScopedDirtyTextureMemory& operator=(const ScopedDirtyTextureMemory&) = delete;
};

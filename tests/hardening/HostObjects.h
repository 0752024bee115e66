// The host's own GL objects on its context, of every kind a plug-in could name by mistake, each holding
// something that can be read back. A fresh context numbers each kind from 1, so a plug-in deleting or
// using names it made on another context lands on these.
#pragma once

#include <string>
#include <vector>

namespace kfhard {

class HostObjects {
public:
    // Makes `perKind` objects of each kind on the current context.
    explicit HostObjects(int perKind);
    // Deletes them; their context must be current.
    ~HostObjects();
    HostObjects(const HostObjects&) = delete;
    HostObjects& operator=(const HostObjects&) = delete;

    // Empty when every object is still there and holds what it was made with; else the first damage.
    std::string Damage() const;

private:
    std::vector<unsigned> textures_, framebuffers_, framebufferTextures_, renderbuffers_, buffers_,
        vertexArrays_, programs_, queries_;
};

} // namespace kfhard

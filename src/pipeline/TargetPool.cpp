#include "pipeline/TargetPool.h"

#include "platform/Platform.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kf {
namespace {

// Outlives every instance; at unload only CPU records remain, as their GL names went with their owners.
std::vector<std::unique_ptr<PoolEntry>>& Pool() {
    static std::vector<std::unique_ptr<PoolEntry>> pool;
    return pool;
}

bool SameSize(const PoolEntry& entry, int width, int height) {
    return entry.width == width && entry.height == height && entry.format == GL_RGBA8;
}

} // namespace

bool PoolSlot::Acquire(int width, int height) {
    void* handle = platform::CurrentGLContext();
    if (entry_ && entry_->handle == handle && SameSize(*entry_, width, height))
        return true;
    Release();
    if (const gl::ContextKey context = gl::KnownCurrentContext()) {
        for (auto& entry : Pool()) {
            if (entry->target.context == context && SameSize(*entry, width, height) &&
                entry->target.Exists()) {
                ++entry->references;
                entry_ = entry.get();
                return true;
            }
        }
    }
    auto entry = std::make_unique<PoolEntry>(PoolEntry{handle, width, height, GL_RGBA8, 1, {}});
    if (!gl::CreateTarget(entry->target, width, height, GL_RGBA8))
        return false;
    entry_ = entry.get();
    Pool().push_back(std::move(entry));
    return true;
}

void PoolSlot::Release() {
    if (!entry_)
        return;
    PoolEntry* entry = entry_;
    entry_ = nullptr;
    if (--entry->references >= 1)
        return;
    auto& entries = Pool();
    auto found =
        std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
    gl::ReleaseTarget(entry->target);
    entries.erase(found);
}

} // namespace kf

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

bool Matches(const PoolEntry& entry, void* context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.format == GL_RGBA8 && entry.target.Exists();
}

} // namespace

bool PoolSlot::Acquire(int width, int height) {
    void* context = platform::CurrentGLContext();
    if (entry_ && Matches(*entry_, context, width, height))
        return true;
    Release();
    for (auto& entry : Pool()) {
        if (Matches(*entry, context, width, height)) {
            ++entry->references;
            entry_ = entry.get();
            return true;
        }
    }
    auto entry = std::make_unique<PoolEntry>(PoolEntry{context, width, height, GL_RGBA8, 1, {}});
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
    auto& pool = Pool();
    auto found = std::find_if(pool.begin(), pool.end(), [entry](const auto& e) { return e.get() == entry; });
    gl::ReleaseTarget(entry->target);
    pool.erase(found);
}

} // namespace kf

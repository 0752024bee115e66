/*
 * Lends out GL_RGBA8 render targets and counts the slots holding each, so equal requests on one
 * context share a texture. Acquire checks the slot's own entry without locking; only on a mismatch
 * does it take the lock, give up the old entry, and search for or create another. The last holder
 * to let go deletes both the texture and its record.
 */
#include "pipeline/TargetPool.h"

#include "platform/Platform.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace kf {
namespace {

// Slots keep raw pointers to entries; the unique_ptr holds each entry at a fixed address while the
// vector grows or shifts.
struct Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<PoolEntry>> entries;
};

// Outlives every instance; at unload only CPU records remain, as their GL names went with their owners.
Pool& ThePool() {
    static Pool pool;
    return pool;
}

bool SameSize(const PoolEntry& entry, int width, int height) {
    return entry.width == width && entry.height == height && entry.format == GL_RGBA8;
}

} // namespace

bool PoolSlot::Acquire(int width, int height) {
    // The slot's own entry is never freed while the slot holds it, and its fields never change.
    void* handle = platform::CurrentGLContext();
    if (entry_ && entry_->handle == handle && SameSize(*entry_, width, height))
        return true;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // The lock is already held and is not recursive, so Release() would deadlock here. Letting go
    // first also means that a failed creation leaves the slot empty.
    ReleaseLocked();
    // Without a known context key nothing can be matched, and a new target is made.
    if (const gl::ContextKey context = gl::KnownCurrentContext()) {
        for (auto& entry : pool.entries) {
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
    pool.entries.push_back(std::move(entry));
    return true;
}

void PoolSlot::Release() {
    if (!entry_)
        return;
    std::lock_guard<std::mutex> guard(ThePool().lock);
    ReleaseLocked();
}

void PoolSlot::ReleaseLocked() {
    if (!entry_)
        return;
    PoolEntry* entry = entry_;
    entry_ = nullptr;
    // With two slots on one entry, the first release takes the count from 2 to 1 and stops here;
    // the second reaches 0 and frees it.
    if (--entry->references >= 1)
        return;
    auto& entries = ThePool().entries;
    auto found =
        std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
    gl::ReleaseTarget(entry->target);
    entries.erase(found);
}

} // namespace kf

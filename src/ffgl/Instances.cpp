/*
 * Keeps one process-wide list of owned plug-in instances and, apart from it, a single information
 * instance, all behind one mutex. The raw address of an adopted instance serves as its handle, and
 * a lookup compares that address with the live entries without dereferencing it. The lock covers
 * the lookup, not the later use of the returned pointer, so an instance must not be destroyed
 * while another call still works with it.
 */
#include "ffgl/Instances.h"

#include "ffgl/PluginInfo.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ffgl {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<CFFGLPlugin>> live;
    std::unique_ptr<CFFGLPlugin> information;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

CFFGLPlugin* FindInstance(void* handle) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& instance : registry.live)
        if (instance.get() == handle)
            return instance.get();
    return nullptr;
}

CFFGLPlugin* AdoptInstance(std::unique_ptr<CFFGLPlugin> instance) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.live.push_back(std::move(instance));
    return registry.live.back().get();
}

void DestroyInstance(CFFGLPlugin* instance) {
    // Declared outside the locked block, so the destructor runs after the lock is released; one
    // that called back in here would otherwise deadlock.
    std::unique_ptr<CFFGLPlugin> doomed;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = std::find_if(registry.live.begin(), registry.live.end(),
                                  [instance](const auto& live) { return live.get() == instance; });
        if (found == registry.live.end())
            return;
        doomed = std::move(*found);
        registry.live.erase(found);
    }
}

CFFGLPlugin* InformationInstance() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    // The factory runs with the lock held, so it must not call the functions here. While the
    // pointer stays null, each call tries again.
    if (!registry.information && info)
        info->CreateInstance(registry.information);
    return registry.information.get();
}

void DestroyInformationInstance() {
    // Declared before the guard and so destroyed after it: the instance's destructor runs
    // unlocked.
    std::unique_ptr<CFFGLPlugin> doomed;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    doomed = std::move(registry.information);
}

} // namespace ffgl

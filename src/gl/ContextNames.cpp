#include "gl/ContextNames.h"

#include "gl/ContextMarkers.h"
#include "platform/Platform.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

namespace kf::gl {
namespace {

struct WaitingName {
    NameKind kind;
    GLuint name;
};
using Names = std::vector<WaitingName>;

// A context or a share group, as far as its names go: the names made there and not yet released, and
// those released where they could not be deleted, waiting for it to be current. Contexts and groups draw
// their serials from one counter, so a serial names one of them only.
struct Holder {
    uint64_t serial;
    GLuint marker; // recognises it behind whatever handle is current
    int liveNames;
    Names waiting;
};

struct ContextRecord : Holder {
    void* handle;   // null once the context is known to be gone
    uint64_t group; // its share group while the group has a record, else 0
};

using GroupRecord = Holder;

// The registry's lock guards only its lists: every driver call is made outside it, so that a thread whose
// driver is busy never holds up another thread's frame. A thread asks the driver about its own current
// context alone, which no other thread can make current meanwhile, so what it learnt still holds when it
// takes the lock again; a group it learnt about may have gone in between, and is looked up again.
// The functions of this file that take a Registry run with its lock held, unless they say otherwise.
struct Registry {
    std::mutex lock;
    std::list<ContextRecord> contexts;
    std::list<GroupRecord> groups;
    uint64_t nextSerial = 1;
    // Handles found in none of the groups, so that a host drawing on a context of no known group is not
    // asked again every call while names wait elsewhere. Forgotten whenever a context or a group comes or
    // a context is found gone, the changes that could make one of them a member.
    std::vector<void*> strangers;
    uint64_t epoch = 0;
    uint64_t strangersEpoch = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// What the current host call on this thread has learnt about its context, which can neither change nor be
// destroyed during the call. Trivial, so it costs no initialisation per thread.
struct CallMemo {
    int depth;
    bool contextKnown;
    uint64_t context; // its record's serial, 0 when the plug-in holds nothing there
    bool groupKnown;
    uint64_t group; // its group's serial, 0 when it is in no known group
};
thread_local CallMemo t_call;

void RememberContext(uint64_t serial) {
    t_call.contextKnown = t_call.depth > 0;
    t_call.context = serial;
}

void RememberGroup(uint64_t serial) {
    t_call.groupKnown = t_call.depth > 0;
    t_call.group = serial;
}

void ForgetCall() {
    t_call.contextKnown = false;
    t_call.groupKnown = false;
}

// What the current context is to the registry; both 0 when none is current.
struct Current {
    uint64_t context;
    uint64_t group;
};

bool IsShared(NameKind kind) {
    return kind == NameKind::Program || kind == NameKind::Texture || kind == NameKind::Renderbuffer ||
           kind == NameKind::Buffer;
}

void DeleteNow(const WaitingName& doomed) {
    const GLuint name = doomed.name;
    switch (doomed.kind) {
    case NameKind::Program:
        glDeleteProgram(name);
        break;
    case NameKind::Texture:
        glDeleteTextures(1, &name);
        break;
    case NameKind::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
    case NameKind::Renderbuffer:
        glDeleteRenderbuffers(1, &name);
        break;
    case NameKind::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
    case NameKind::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case NameKind::Query:
        glDeleteQueries(1, &name);
        break;
    }
}

// Called without the lock.
void DeleteAll(const Names& names) {
    std::for_each(names.begin(), names.end(), DeleteNow);
}

void MoveInto(Names& from, Names& to) {
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

int CountNames(const GLuint* names, int count) {
    return static_cast<int>(std::count_if(names, names + count, [](GLuint name) { return name != 0; }));
}

template <typename Record> Record* FindSerial(std::list<Record>& records, uint64_t serial) {
    auto found = std::find_if(records.begin(), records.end(),
                              [serial](const Record& record) { return record.serial == serial; });
    return found == records.end() ? nullptr : &*found;
}

template <typename Record> void Erase(std::list<Record>& records, const Record& record) {
    records.remove_if([&record](const Record& candidate) { return &candidate == &record; });
}

ContextRecord* FindHandle(Registry& registry, void* handle) {
    auto found = std::find_if(registry.contexts.begin(), registry.contexts.end(),
                              [handle](const ContextRecord& record) { return record.handle == handle; });
    return found == registry.contexts.end() ? nullptr : &*found;
}

// Takes the lock itself.
uint64_t NewSerial(Registry& registry) {
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.nextSerial++;
}

// Waiting names to delete, or a mark to take back now that nothing is held there.
bool Pending(const Holder& holder) {
    return !holder.waiting.empty() || holder.liveNames == 0;
}

bool AnythingPending(const Registry& registry) {
    return std::any_of(registry.contexts.begin(), registry.contexts.end(), Pending) ||
           std::any_of(registry.groups.begin(), registry.groups.end(), Pending);
}

bool KnownStranger(Registry& registry, void* handle) {
    if (registry.strangersEpoch != registry.epoch) {
        registry.strangers.clear();
        registry.strangersEpoch = registry.epoch;
    }
    return std::find(registry.strangers.begin(), registry.strangers.end(), handle) !=
           registry.strangers.end();
}

// Its handle went to a newcomer: what waited for it went with it, and names still held there are dropped
// as they are released.
void ForgetGoneContext(Registry& registry, uint64_t serial, void* handle) {
    ContextRecord* gone = FindSerial(registry.contexts, serial);
    if (!gone || gone->handle != handle)
        return;
    ++registry.epoch;
    gone->handle = nullptr;
    gone->marker = 0;
    gone->waiting.clear();
    if (gone->liveNames == 0)
        Erase(registry.contexts, *gone);
}

// The record of the context current on this thread, found by its handle and checked against its mark once
// per host call; 0 when the plug-in holds nothing there, or when the mark is missing because a newcomer
// has the handle. Takes the lock itself.
uint64_t CurrentContext(Registry& registry, void* handle) {
    if (t_call.depth > 0 && t_call.contextKnown)
        return t_call.context;
    uint64_t serial = 0;
    GLuint marker = 0;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (const ContextRecord* record = FindHandle(registry, handle)) {
            serial = record->serial;
            marker = record->marker;
        }
    }
    if (serial && !ContextMarkerHolds(marker, ContextToken(serial))) {
        std::lock_guard<std::mutex> guard(registry.lock);
        ForgetGoneContext(registry, serial, handle);
        serial = 0;
    }
    RememberContext(serial);
    return serial;
}

struct GroupMark {
    uint64_t serial;
    GLuint marker;
};

// The group of the current context among the known ones, 0 when it is in none. A context the plug-in holds
// names on has its group on its record; any other context is asked of the driver, mark by mark, unless it
// was lately found in none. Takes the lock itself.
uint64_t CurrentGroup(Registry& registry, void* handle, uint64_t context) {
    if (t_call.depth > 0 && t_call.groupKnown)
        return t_call.group;
    std::vector<GroupMark> marks;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        const ContextRecord* record = FindSerial(registry.contexts, context);
        if (record && record->group) {
            RememberGroup(record->group);
            return record->group;
        }
        if (KnownStranger(registry, handle)) {
            RememberGroup(0);
            return 0;
        }
        for (const GroupRecord& group : registry.groups)
            marks.push_back({group.serial, group.marker});
        epoch = registry.epoch;
    }
    for (const GroupMark& mark : marks) {
        if (GroupMarkerHolds(mark.marker, GroupToken(mark.serial))) {
            RememberGroup(mark.serial);
            return mark.serial;
        }
    }
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (registry.epoch == epoch) // no group came meanwhile that it could belong to
            registry.strangers.push_back(handle);
    }
    RememberGroup(0);
    return 0;
}

// Takes the lock itself.
Current IdentifyCurrent(Registry& registry) {
    void* handle = platform::CurrentGLContext();
    if (!handle)
        return {0, 0};
    const uint64_t context = CurrentContext(registry, handle);
    return {context, CurrentGroup(registry, handle, context)};
}

// Takes the lock itself.
uint64_t MeetContext(Registry& registry, void* handle) {
    const uint64_t serial = NewSerial(registry);
    const GLuint marker = MakeContextMarker(ContextToken(serial));
    std::lock_guard<std::mutex> guard(registry.lock);
    ++registry.epoch;
    registry.contexts.push_back({{serial, marker, 0, {}}, handle, 0});
    RememberContext(serial);
    return serial;
}

// Takes the lock itself.
uint64_t MakeGroup(Registry& registry) {
    const uint64_t serial = NewSerial(registry);
    const GLuint marker = MakeGroupMarker(GroupToken(serial));
    std::lock_guard<std::mutex> guard(registry.lock);
    ++registry.epoch;
    registry.groups.push_back({serial, marker, 0, {}});
    RememberGroup(serial);
    return serial;
}

// Moves to `doomed` all that the current context may delete: what waits for it, and once the plug-in holds
// nothing there its mark, which only that context can delete; then what waits for its share group, and
// once no context of the group holds anything the group's mark. Records that hold nothing go with their
// marks.
void Settle(Registry& registry, const Current& current, Names& doomed) {
    if (ContextRecord* own = FindSerial(registry.contexts, current.context)) {
        MoveInto(own->waiting, doomed);
        if (own->liveNames == 0) {
            doomed.push_back({NameKind::VertexArray, own->marker});
            Erase(registry.contexts, *own);
            RememberContext(0);
        }
    }
    if (GroupRecord* group = FindSerial(registry.groups, current.group)) {
        MoveInto(group->waiting, doomed);
        if (group->liveNames == 0) {
            doomed.push_back({NameKind::Buffer, group->marker});
            for (ContextRecord& record : registry.contexts)
                if (record.group == group->serial)
                    record.group = 0;
            Erase(registry.groups, *group);
            RememberGroup(0);
        }
    }
}

// Whether the current context may have something to settle, judged from the lists alone: its own record
// is pending, or a pending group may be its own (its record names it, or it has none and was not lately
// found in no group).
bool MaySettleHere(Registry& registry, void* handle) {
    if (!AnythingPending(registry))
        return false;
    const ContextRecord* own = FindHandle(registry, handle);
    if (own && Pending(*own))
        return true;
    const bool anyGroup = !own || !own->group;
    if (anyGroup && KnownStranger(registry, handle))
        return false;
    return std::any_of(registry.groups.begin(), registry.groups.end(), [&](const GroupRecord& group) {
        return Pending(group) && (anyGroup || group.serial == own->group);
    });
}

} // namespace

ContextKey AdoptNames(const GLuint* names, int count) {
    const int made = CountNames(names, count);
    void* handle = platform::CurrentGLContext();
    if (!made || !handle)
        return {};
    Registry& registry = TheRegistry();
    for (;;) {
        uint64_t context = CurrentContext(registry, handle);
        if (!context)
            context = MeetContext(registry, handle);
        uint64_t group = CurrentGroup(registry, handle, context);
        if (!group)
            group = MakeGroup(registry);
        std::lock_guard<std::mutex> guard(registry.lock);
        ContextRecord* record = FindSerial(registry.contexts, context);
        GroupRecord* joined = FindSerial(registry.groups, group);
        if (!record || !joined) { // another context of the group let it go while the driver was asked
            ForgetCall();
            continue;
        }
        record->group = group;
        record->liveNames += made;
        joined->liveNames += made;
        return {context};
    }
}

ContextKey KnownCurrentContext() {
    void* handle = platform::CurrentGLContext();
    return {handle ? CurrentContext(TheRegistry(), handle) : 0};
}

void DeleteNames(ContextKey owner, NameKind kind, const GLuint* names, int count) {
    const int released = CountNames(names, count);
    if (!released || !owner)
        return;
    Registry& registry = TheRegistry();
    const Current current = IdentifyCurrent(registry);
    Names doomed;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        ContextRecord* record = FindSerial(registry.contexts, owner.serial);
        if (!record)
            return;
        GroupRecord* group = FindSerial(registry.groups, record->group);
        // Shared names wait for any context of the group, the others for their own context; those of a
        // context that is gone went with it.
        Holder* waitsIn = IsShared(kind) && group ? group : record->handle ? record : nullptr;
        for (const GLuint* name = names; waitsIn && name != names + count; ++name)
            if (*name)
                waitsIn->waiting.push_back({kind, *name});
        record->liveNames -= released;
        if (group)
            group->liveNames -= released;
        if (record->liveNames == 0 && !record->handle)
            Erase(registry.contexts, *record);
        Settle(registry, current, doomed);
    }
    DeleteAll(doomed);
}

void SettleCurrentContext() {
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (!AnythingPending(registry))
            return;
    }
    void* handle = platform::CurrentGLContext();
    if (!handle)
        return;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (!MaySettleHere(registry, handle))
            return;
    }
    const Current current = IdentifyCurrent(registry);
    Names doomed;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        Settle(registry, current, doomed);
    }
    DeleteAll(doomed);
}

HostCall::HostCall() {
    if (t_call.depth++ == 0)
        ForgetCall();
}

HostCall::~HostCall() {
    --t_call.depth;
}

} // namespace kf::gl

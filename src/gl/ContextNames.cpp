#include "gl/ContextNames.h"

#include "gl/ContextMarkers.h"
#include "platform/Platform.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <mutex>
#include <vector>

namespace kf::gl {
namespace {

struct WaitingName {
    NameKind kind;
    GLuint name;
};

struct ContextRecord {
    uint64_t serial;
    void* handle;                     // null once the context is known to be gone
    GLuint marker;                    // tells this context from a newcomer given its handle
    uint64_t group;                   // its share group while it holds names, else 0
    int liveNames;                    // made and not yet released
    std::vector<WaitingName> waiting; // framebuffers, vertex arrays and queries released elsewhere
};

struct GroupRecord {
    uint64_t serial;
    GLuint marker;                    // tells a context of the group from any other
    int liveNames;                    // of all its contexts
    std::vector<WaitingName> waiting; // shared kinds released with no context of the group current
    // Handles last found outside the group, so a host drawing elsewhere is not asked again every call
    // while names wait here; forgotten whenever a context is met or found gone.
    std::vector<void*> strangers;
    uint64_t strangersEpoch;
};

// The functions of this file that take a Registry run with its lock held.
struct Registry {
    std::mutex lock;
    std::list<ContextRecord> contexts;
    std::list<GroupRecord> groups;
    uint64_t nextSerial = 1;
    uint64_t epoch = 0; // advances whenever a context is met or found gone
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// What the current host call on this thread has learnt about its context. Trivial, so it costs no
// initialisation per thread.
struct CallMemo {
    int depth;
    bool known;      // the current context's record was looked up in this call
    uint64_t record; // its serial, 0 when the plug-in holds nothing there
    int groupCount;
    uint64_t groups[4];
    bool member[4];
};
thread_local CallMemo t_call;

bool IsShared(NameKind kind) {
    return kind == NameKind::Program || kind == NameKind::Texture || kind == NameKind::Renderbuffer ||
           kind == NameKind::Buffer;
}

void DeleteNow(NameKind kind, GLuint name) {
    switch (kind) {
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

void DeleteAll(std::vector<WaitingName>& names) {
    for (const WaitingName& waiting : names)
        DeleteNow(waiting.kind, waiting.name);
    names.clear();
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

void Remember(const ContextRecord* record) {
    if (t_call.depth == 0)
        return;
    t_call.known = true;
    t_call.record = record ? record->serial : 0;
}

// Its handle went to a newcomer: what waited for it went with it. Names still held are dropped or moved
// to the share group as they are released.
void ForgetGoneContext(Registry& registry, ContextRecord& record) {
    ++registry.epoch;
    record.handle = nullptr;
    record.marker = 0;
    record.waiting.clear();
    if (record.liveNames == 0)
        Erase(registry.contexts, record);
}

// The record of the context current on this thread, checked against its mark once per host call; null
// when the plug-in holds nothing there, or when the mark is missing because a newcomer has its handle.
ContextRecord* CurrentRecord(Registry& registry) {
    if (t_call.depth > 0 && t_call.known)
        return t_call.record ? FindSerial(registry.contexts, t_call.record) : nullptr;
    void* handle = platform::CurrentGLContext();
    ContextRecord* record = handle ? FindHandle(registry, handle) : nullptr;
    if (record && !ContextMarkerHolds(record->marker, ContextToken(record->serial))) {
        ForgetGoneContext(registry, *record);
        record = nullptr;
    }
    Remember(record);
    return record;
}

void RememberMembership(uint64_t group, bool member) {
    if (t_call.depth == 0 || t_call.groupCount == static_cast<int>(std::size(t_call.groups)))
        return;
    t_call.groups[t_call.groupCount] = group;
    t_call.member[t_call.groupCount] = member;
    ++t_call.groupCount;
}

bool CurrentIsInGroup(Registry& registry, const GroupRecord& group) {
    if (!platform::CurrentGLContext())
        return false;
    if (const ContextRecord* current = CurrentRecord(registry); current && current->group == group.serial)
        return true;
    if (t_call.depth > 0)
        for (int i = 0; i < t_call.groupCount; ++i)
            if (t_call.groups[i] == group.serial)
                return t_call.member[i];
    const bool member = GroupMarkerHolds(group.marker, GroupToken(group.serial));
    RememberMembership(group.serial, member);
    return member;
}

uint64_t JoinOrMakeGroup(Registry& registry) {
    for (const GroupRecord& group : registry.groups)
        if (CurrentIsInGroup(registry, group))
            return group.serial;
    const uint64_t serial = registry.nextSerial++;
    registry.groups.push_back({serial, MakeGroupMarker(GroupToken(serial)), 0, {}, {}, 0});
    RememberMembership(serial, true);
    return serial;
}

ContextRecord& MeetContext(Registry& registry, void* handle) {
    ++registry.epoch;
    const uint64_t serial = registry.nextSerial++;
    registry.contexts.push_back({serial, handle, MakeContextMarker(ContextToken(serial)), 0, 0, {}});
    Remember(&registry.contexts.back());
    return registry.contexts.back();
}

// No names are held there any more: its mark goes when the context is current, else waits for it.
void RetireContext(Registry& registry, ContextRecord& record, bool current) {
    if (current) {
        DeleteAll(record.waiting);
        DeleteNow(NameKind::VertexArray, record.marker);
        Remember(nullptr);
        Erase(registry.contexts, record);
    } else if (!record.handle) {
        Erase(registry.contexts, record);
    }
}

// No names are held in the group any more: its mark goes when a context of the group is current.
void RetireGroup(Registry& registry, GroupRecord& group) {
    if (!CurrentIsInGroup(registry, group))
        return;
    DeleteAll(group.waiting);
    if (group.marker)
        DeleteNow(NameKind::Buffer, group.marker);
    for (ContextRecord& record : registry.contexts)
        if (record.group == group.serial)
            record.group = 0;
    Erase(registry.groups, group);
}

bool Pending(const ContextRecord& record) {
    return !record.waiting.empty() || (record.liveNames == 0 && record.handle);
}

bool Pending(const GroupRecord& group) {
    return !group.waiting.empty() || group.liveNames == 0;
}

bool AnythingPending(const Registry& registry) {
    const auto pending = [](const auto& record) { return Pending(record); };
    return std::any_of(registry.contexts.begin(), registry.contexts.end(), pending) ||
           std::any_of(registry.groups.begin(), registry.groups.end(), pending);
}

bool KnownStranger(const Registry& registry, GroupRecord& group, void* handle) {
    if (group.strangersEpoch != registry.epoch) {
        group.strangers.clear();
        group.strangersEpoch = registry.epoch;
    }
    return std::find(group.strangers.begin(), group.strangers.end(), handle) != group.strangers.end();
}

void SettleOwnContext(Registry& registry, void* handle) {
    const ContextRecord* own = FindHandle(registry, handle);
    if (!own || !Pending(*own))
        return;
    ContextRecord* current = CurrentRecord(registry); // drops the record if a newcomer has the handle
    if (!current)
        return;
    DeleteAll(current->waiting);
    if (current->liveNames == 0)
        RetireContext(registry, *current, true);
}

void SettleGroups(Registry& registry, void* handle) {
    for (auto group = registry.groups.begin(); group != registry.groups.end();) {
        GroupRecord& settling = *group++;
        if (!Pending(settling) || KnownStranger(registry, settling, handle))
            continue;
        if (!CurrentIsInGroup(registry, settling)) {
            settling.strangers.push_back(handle);
            continue;
        }
        DeleteAll(settling.waiting);
        if (settling.liveNames == 0)
            RetireGroup(registry, settling);
    }
}

} // namespace

ContextKey AdoptNames(const GLuint* names, int count) {
    const int made = CountNames(names, count);
    void* handle = platform::CurrentGLContext();
    if (!made || !handle)
        return {};
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    ContextRecord* record = CurrentRecord(registry);
    if (!record)
        record = &MeetContext(registry, handle);
    if (!record->group)
        record->group = JoinOrMakeGroup(registry);
    record->liveNames += made;
    FindSerial(registry.groups, record->group)->liveNames += made;
    return {record->serial};
}

ContextKey KnownCurrentContext() {
    if (!platform::CurrentGLContext())
        return {};
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const ContextRecord* record = CurrentRecord(registry);
    return record ? ContextKey{record->serial} : ContextKey{};
}

void DeleteNames(ContextKey owner, NameKind kind, const GLuint* names, int count) {
    const int released = CountNames(names, count);
    if (!released || !owner)
        return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    ContextRecord* record = FindSerial(registry.contexts, owner.serial);
    if (!record)
        return;
    GroupRecord* group = FindSerial(registry.groups, record->group);
    const bool ownerCurrent = CurrentRecord(registry) == record;
    const bool deletable = ownerCurrent || (IsShared(kind) && group && CurrentIsInGroup(registry, *group));
    for (const GLuint* name = names; name != names + count; ++name) {
        if (!*name)
            continue;
        if (deletable)
            DeleteNow(kind, *name);
        else if (IsShared(kind) && group)
            group->waiting.push_back({kind, *name});
        else if (record->handle)
            record->waiting.push_back({kind, *name});
        // else its context is gone, and the name with it
    }
    record->liveNames -= released;
    if (group)
        group->liveNames -= released;
    if (record->liveNames == 0)
        RetireContext(registry, *record, ownerCurrent);
    if (group && group->liveNames == 0 && group->waiting.empty())
        RetireGroup(registry, *group);
}

void SettleCurrentContext() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (!AnythingPending(registry))
        return;
    void* handle = platform::CurrentGLContext();
    if (!handle)
        return;
    SettleOwnContext(registry, handle);
    SettleGroups(registry, handle);
}

HostCall::HostCall() {
    if (t_call.depth++ == 0) {
        t_call.known = false;
        t_call.groupCount = 0;
    }
}

HostCall::~HostCall() {
    --t_call.depth;
}

} // namespace kf::gl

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
using Names = std::vector<WaitingName>;

struct ContextRecord {
    uint64_t serial;
    void* handle;   // null once the context is known to be gone
    GLuint marker;  // tells this context from a newcomer given its handle
    uint64_t group; // its share group while it holds names, else 0
    int liveNames;  // made and not yet released
    Names waiting;  // framebuffers, vertex arrays and queries released elsewhere
};

struct GroupRecord {
    uint64_t serial;
    GLuint marker; // tells a context of the group from any other
    int liveNames; // of all its contexts
    Names waiting; // shared kinds released with no context of the group current
    // Handles last found outside the group, so a host drawing elsewhere is not asked again every call
    // while names wait here; forgotten whenever a context is met or found gone.
    std::vector<void*> strangers;
    uint64_t strangersEpoch;
};

// What a thread may check on its own context without the lock: a group's mark.
struct GroupMark {
    uint64_t serial;
    GLuint marker;
};

// The registry's lock guards only its lists: every driver call is made outside it, so that a thread whose
// driver is busy never holds up another thread's frame. A thread asks the driver about its own current
// context alone, which no other thread can make current meanwhile, so what it learnt still holds when it
// takes the lock again; a record it learnt about may have gone in between, and is looked up again.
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

void Remember(uint64_t record) {
    if (t_call.depth == 0)
        return;
    t_call.known = true;
    t_call.record = record;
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

// The serial of the context current on this thread, checked against its mark once per host call; 0 when
// the plug-in holds nothing there, or when the mark is missing because a newcomer has its handle.
// Takes the lock itself.
uint64_t RecogniseCurrent(Registry& registry) {
    if (t_call.depth > 0 && t_call.known)
        return t_call.record;
    void* handle = platform::CurrentGLContext();
    if (!handle)
        return 0;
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
        if (ContextRecord* gone = FindSerial(registry.contexts, serial); gone && gone->handle == handle)
            ForgetGoneContext(registry, *gone);
        serial = 0;
    }
    Remember(serial);
    return serial;
}

void RememberMembership(uint64_t group, bool member) {
    if (t_call.depth == 0 || t_call.groupCount == static_cast<int>(std::size(t_call.groups)))
        return;
    t_call.groups[t_call.groupCount] = group;
    t_call.member[t_call.groupCount] = member;
    ++t_call.groupCount;
}

// Whether the current context belongs to the group, asked of the driver at most once per host call.
// Called without the lock.
bool CurrentIsInGroup(const GroupMark& group) {
    if (!group.serial || !platform::CurrentGLContext())
        return false;
    if (t_call.depth > 0)
        for (int i = 0; i < t_call.groupCount; ++i)
            if (t_call.groups[i] == group.serial)
                return t_call.member[i];
    const bool member = GroupMarkerHolds(group.marker, GroupToken(group.serial));
    RememberMembership(group.serial, member);
    return member;
}

std::vector<GroupMark> GroupMarks(Registry& registry) {
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<GroupMark> marks;
    for (const GroupRecord& group : registry.groups)
        marks.push_back({group.serial, group.marker});
    return marks;
}

// The group of the current context among the known ones, else a new one with its mark made here.
// Takes the lock itself; the group may still go before the caller counts names in it.
GroupMark FindOrMakeGroup(Registry& registry) {
    for (const GroupMark& group : GroupMarks(registry))
        if (CurrentIsInGroup(group))
            return group;
    uint64_t serial;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        serial = registry.nextSerial++;
    }
    const GroupMark made{serial, MakeGroupMarker(GroupToken(serial))};
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.groups.push_back({made.serial, made.marker, 0, {}, {}, 0});
    }
    RememberMembership(serial, true);
    return made;
}

// The current context's record, made with its mark when the plug-in holds nothing there yet. Takes the
// lock itself.
uint64_t RecogniseOrMeetCurrent(Registry& registry, void* handle) {
    if (const uint64_t known = RecogniseCurrent(registry))
        return known;
    uint64_t serial;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        serial = registry.nextSerial++;
    }
    const GLuint marker = MakeContextMarker(ContextToken(serial));
    std::lock_guard<std::mutex> guard(registry.lock);
    ++registry.epoch;
    registry.contexts.push_back({serial, handle, marker, 0, 0, {}});
    Remember(serial);
    return serial;
}

// No names are held there any more: its mark goes when the context is current, else waits for it. What
// is to be deleted goes to `doomed`.
void RetireContext(Registry& registry, ContextRecord& record, bool current, Names& doomed) {
    if (current) {
        MoveInto(record.waiting, doomed);
        doomed.push_back({NameKind::VertexArray, record.marker});
        Remember(0);
        Erase(registry.contexts, record);
    } else if (!record.handle) {
        Erase(registry.contexts, record);
    }
}

// No names are held in the group any more, and a context of the group is current: its mark goes.
void RetireGroup(Registry& registry, GroupRecord& group, Names& doomed) {
    MoveInto(group.waiting, doomed);
    if (group.marker)
        doomed.push_back({NameKind::Buffer, group.marker});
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

// Takes the lock itself; what is to be deleted goes to `doomed`.
void SettleOwnContext(Registry& registry, void* handle, Names& doomed) {
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        const ContextRecord* own = FindHandle(registry, handle);
        if (!own || !Pending(*own))
            return;
    }
    const uint64_t serial = RecogniseCurrent(registry); // drops the record if a newcomer has the handle
    std::lock_guard<std::mutex> guard(registry.lock);
    ContextRecord* current = serial ? FindSerial(registry.contexts, serial) : nullptr;
    if (!current)
        return;
    MoveInto(current->waiting, doomed);
    if (current->liveNames == 0)
        RetireContext(registry, *current, true, doomed);
}

// The groups with something to do that the current context has not been found outside of.
std::vector<GroupMark> PendingGroups(Registry& registry, void* handle) {
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<GroupMark> pending;
    for (GroupRecord& group : registry.groups)
        if (Pending(group) && !KnownStranger(registry, group, handle))
            pending.push_back({group.serial, group.marker});
    return pending;
}

// Takes the lock itself; what is to be deleted goes to `doomed`.
void SettleGroups(Registry& registry, void* handle, Names& doomed) {
    for (const GroupMark& mark : PendingGroups(registry, handle)) {
        const bool member = CurrentIsInGroup(mark);
        std::lock_guard<std::mutex> guard(registry.lock);
        GroupRecord* group = FindSerial(registry.groups, mark.serial);
        if (!group)
            continue;
        if (!member) {
            if (!KnownStranger(registry, *group, handle))
                group->strangers.push_back(handle);
            continue;
        }
        MoveInto(group->waiting, doomed);
        if (group->liveNames == 0)
            RetireGroup(registry, *group, doomed);
    }
}

} // namespace

ContextKey AdoptNames(const GLuint* names, int count) {
    const int made = CountNames(names, count);
    void* handle = platform::CurrentGLContext();
    if (!made || !handle)
        return {};
    Registry& registry = TheRegistry();
    for (;;) {
        const uint64_t serial = RecogniseOrMeetCurrent(registry, handle);
        uint64_t group;
        {
            std::lock_guard<std::mutex> guard(registry.lock);
            ContextRecord* record = FindSerial(registry.contexts, serial);
            group = record ? record->group : 0;
        }
        if (!group)
            group = FindOrMakeGroup(registry).serial;
        std::lock_guard<std::mutex> guard(registry.lock);
        ContextRecord* record = FindSerial(registry.contexts, serial);
        GroupRecord* joined = FindSerial(registry.groups, group);
        if (!record || !joined) // went while the driver was asked: ask again
            continue;
        record->group = group;
        record->liveNames += made;
        joined->liveNames += made;
        return {serial};
    }
}

ContextKey KnownCurrentContext() {
    return {RecogniseCurrent(TheRegistry())};
}

void DeleteNames(ContextKey owner, NameKind kind, const GLuint* names, int count) {
    const int released = CountNames(names, count);
    if (!released || !owner)
        return;
    Registry& registry = TheRegistry();
    const bool ownerCurrent = RecogniseCurrent(registry) == owner.serial;
    GroupMark group{};
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        const ContextRecord* record = FindSerial(registry.contexts, owner.serial);
        if (!record)
            return;
        if (const GroupRecord* found = FindSerial(registry.groups, record->group))
            group = {found->serial, found->marker};
    }
    // The owner's names keep its record and its group alive until they are counted off below.
    const bool groupCurrent = ownerCurrent || CurrentIsInGroup(group);
    Names doomed;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        ContextRecord* record = FindSerial(registry.contexts, owner.serial);
        if (!record)
            return;
        GroupRecord* shared = FindSerial(registry.groups, group.serial);
        const bool deletable = ownerCurrent || (IsShared(kind) && shared && groupCurrent);
        for (const GLuint* name = names; name != names + count; ++name) {
            if (!*name)
                continue;
            if (deletable)
                doomed.push_back({kind, *name});
            else if (IsShared(kind) && shared)
                shared->waiting.push_back({kind, *name});
            else if (record->handle)
                record->waiting.push_back({kind, *name});
            // else its context is gone, and the name with it
        }
        record->liveNames -= released;
        if (shared)
            shared->liveNames -= released;
        if (record->liveNames == 0)
            RetireContext(registry, *record, ownerCurrent, doomed);
        if (shared && shared->liveNames == 0 && shared->waiting.empty() && groupCurrent)
            RetireGroup(registry, *shared, doomed);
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
    Names doomed;
    SettleOwnContext(registry, handle, doomed);
    SettleGroups(registry, handle, doomed);
    DeleteAll(doomed);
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

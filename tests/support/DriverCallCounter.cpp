/*
 * Tallies GL calls and C++ heap blocks by standing in front of the real functions. Two macro lists
 * of GL names expand into an enum, a table and one forwarder per name; each forwarder goes through
 * Tally, then calls the driver. GLEW forwarders are in place between constructor and destructor,
 * while the exported gl* functions, operator new and operator delete stay in for the whole run and
 * just pass through when counting is off. The state is one set of atomics shared by all counters,
 * so totals outlive Stop until the next Start. A separate two-thread handshake can park glIs*
 * calls before they reach the driver.
 */
#include "DriverCallCounter.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

namespace kftest {
namespace {

// Decides which total a call is summed into. Creation also takes in deletions, buffer and texture
// uploads, compiling and linking.
enum class Kind { Query, Creation, Draw };

// Entry points reached through GLEW's pointers.
#define KF_GLEW_HOOKS(X)                                                                                     \
    X(Query, CheckFramebufferStatus)                                                                         \
    X(Query, GetUniformLocation)                                                                             \
    X(Query, GetAttribLocation)                                                                              \
    X(Query, GetProgramiv)                                                                                   \
    X(Query, GetShaderiv)                                                                                    \
    X(Query, GetQueryObjectiv)                                                                               \
    X(Query, GetQueryObjectuiv)                                                                              \
    X(Query, GetQueryObjecti64v)                                                                             \
    X(Query, GetQueryObjectui64v)                                                                            \
    X(Query, GetIntegeri_v)                                                                                  \
    X(Query, GetFramebufferAttachmentParameteriv)                                                            \
    X(Query, GetBufferParameteriv)                                                                           \
    X(Query, GetUniformfv)                                                                                   \
    X(Query, IsProgram)                                                                                      \
    X(Query, IsShader)                                                                                       \
    X(Query, IsFramebuffer)                                                                                  \
    X(Query, IsBuffer)                                                                                       \
    X(Query, IsVertexArray)                                                                                  \
    X(Query, IsQuery)                                                                                        \
    X(Query, ClientWaitSync)                                                                                 \
    X(Creation, GenFramebuffers)                                                                             \
    X(Creation, GenRenderbuffers)                                                                            \
    X(Creation, GenBuffers)                                                                                  \
    X(Creation, GenVertexArrays)                                                                             \
    X(Creation, GenQueries)                                                                                  \
    X(Creation, CreateShader)                                                                                \
    X(Creation, CreateProgram)                                                                               \
    X(Creation, CompileShader)                                                                               \
    X(Creation, LinkProgram)                                                                                 \
    X(Creation, BufferData)                                                                                  \
    X(Creation, FramebufferTexture2D)                                                                        \
    X(Creation, DeleteFramebuffers)                                                                          \
    X(Creation, DeleteBuffers)                                                                               \
    X(Creation, DeleteVertexArrays)                                                                          \
    X(Creation, DeleteProgram)                                                                               \
    X(Creation, DeleteQueries)                                                                               \
    X(Draw, DrawArraysInstanced)

// GL 1.x entry points, which the plug-in links directly: name, return type, parameters, arguments.
#define KF_LINKED_HOOKS(X)                                                                                   \
    X(Query, GetIntegerv, void, (GLenum p, GLint * v), (p, v))                                               \
    X(Query, GetFloatv, void, (GLenum p, GLfloat * v), (p, v))                                               \
    X(Query, GetBooleanv, void, (GLenum p, GLboolean * v), (p, v))                                           \
    X(Query, GetError, GLenum, (), ())                                                                       \
    X(Query, IsTexture, GLboolean, (GLuint t), (t))                                                          \
    X(Query, IsEnabled, GLboolean, (GLenum c), (c))                                                          \
    X(Query, GetTexLevelParameteriv, void, (GLenum t, GLint l, GLenum p, GLint * v), (t, l, p, v))           \
    X(Query, GetTexParameteriv, void, (GLenum t, GLenum p, GLint * v), (t, p, v))                            \
    X(Query, GetTexImage, void, (GLenum t, GLint l, GLenum f, GLenum y, void* v), (t, l, f, y, v))           \
    X(Query, ReadPixels, void, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* v),        \
      (x, y, w, h, f, t, v))                                                                                 \
    X(Query, Finish, void, (), ())                                                                           \
    X(Draw, DrawArrays, void, (GLenum m, GLint f, GLsizei c), (m, f, c))                                     \
    X(Creation, GenTextures, void, (GLsizei n, GLuint * t), (n, t))                                          \
    X(Creation, DeleteTextures, void, (GLsizei n, const GLuint* t), (n, t))                                  \
    X(Creation, TexImage2D, void,                                                                            \
      (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum y, const void* v),        \
      (t, l, i, w, h, b, f, y, v))

// Numbers the hooks, GLEW list first and linked list second, with kHookCount falling out as the
// array size. A name added to either list gets its number, table row and forwarder from the same
// entry.
enum Hook {
#define KF_GLEW_ID(kind, fn) k##fn,
#define KF_LINKED_ID(kind, fn, ret, params, args) k##fn,
    KF_GLEW_HOOKS(KF_GLEW_ID) KF_LINKED_HOOKS(KF_LINKED_ID) kHookCount
#undef KF_GLEW_ID
#undef KF_LINKED_ID
};

struct HookInfo {
    const char* name;
    Kind kind;
};

// Indexed by Hook, so the two lists must expand here in the same order as in the enum.
constexpr HookInfo kHooks[kHookCount] = {
#define KF_GLEW_INFO(kind, fn) {"gl" #fn, Kind::kind},
#define KF_LINKED_INFO(kind, fn, ret, params, args) {"gl" #fn, Kind::kind},
    KF_GLEW_HOOKS(KF_GLEW_INFO) KF_LINKED_HOOKS(KF_LINKED_INFO)
#undef KF_GLEW_INFO
#undef KF_LINKED_INFO
};

// Plain globals: operator new below counts into them, so nothing here may allocate.
std::atomic<bool> counting{false};
// Driver calls are counted from whatever thread makes them, unlike heap blocks.
std::atomic<int> calls[kHookCount];
std::atomic<int> allocations{0};
std::atomic<int> releases{0};
// Heap blocks count only on the thread that started the count: a driver's own threads (zink's shader
// compilers, for one) allocate on their own time, whatever the plug-in asked of it.
std::atomic<std::thread::id> countingThread{};

// A thread whose object checks (glIs*) the driver holds, as a threaded driver holds a query until its
// own thread has caught up, and whether one is being held now.
thread_local bool t_holdChecks = false;
std::atomic<bool> held{false};
std::atomic<bool> letGo{false};
// Numbers the holds, so that the releasing thread can tell the check it let go from a later one.
std::atomic<int> holds{0};

// Goes by the first four letters of the name, so glIsEnabled is held along with glIsProgram and
// the like.
bool ObjectCheck(Hook hook) {
    return std::string_view(kHooks[hook].name).substr(0, 4) == "glIs";
}

// The order matters. letGo is cleared before held is raised, so a release sent by a thread that
// has seen held cannot be wiped out, and holds is raised first so that thread reads this hold's
// number. There is no timeout: another thread has to call LetTheHeldCheckGo for each held check.
void HoldUntilLetGo() {
    letGo = false;
    ++holds;
    held = true;
    while (!letGo)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held = false;
}

// Runs before the driver is called, so a held check has not reached it yet. Holding does not
// depend on counting: a check is held between Stop and Start as well, though not added to the
// totals.
void Tally(Hook hook) {
    if (counting.load(std::memory_order_relaxed))
        calls[hook].fetch_add(1, std::memory_order_relaxed);
    if (t_holdChecks && ObjectCheck(hook))
        HoldUntilLetGo();
}

bool CountingHeapHere() {
    return counting.load(std::memory_order_relaxed) &&
           countingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// Counts the request before malloc is tried, so an allocation that then fails is included.
void TallyAllocation() {
    if (CountingHeapHere())
        allocations.fetch_add(1, std::memory_order_relaxed);
}

// Deleting a null pointer is legal and gives nothing back, so it is not counted; otherwise the net
// figure would drop with no block behind it.
void Release(void* block) {
    if (block && CountingHeapHere())
        releases.fetch_add(1, std::memory_order_relaxed);
    std::free(block);
}

// Only the specialisation below has a body; it takes the GLEW pointer type apart into return type
// and arguments. Having Id as a parameter gives each hook its own original and Counted, even where
// two functions share a signature, as glGenBuffers and glGenQueries do.
template <Hook Id, typename Fn> struct GlewHook;
template <Hook Id, typename R, typename... A> struct GlewHook<Id, R(GLAPIENTRY*)(A...)> {
    using Fn = R(GLAPIENTRY*)(A...);
    static inline Fn original = nullptr;
    static R GLAPIENTRY Counted(A... args) {
        Tally(Id);
        return original(args...);
    }
    // Saves the driver's pointer before overwriting the slot. One counter may exist at a time: a
    // second Install would save Counted as its own original, and the next call would recurse
    // without end.
    static void Install(Fn& slot) {
        original = slot;
        slot = &Counted;
    }
    static void Remove(Fn& slot) { slot = original; }
};

// RTLD_NEXT looks past the object making the call, so it finds the driver library's function
// rather than the exported one of the same name here, which would call itself.
template <typename Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

int Sum(Kind kind) {
    int sum = 0;
    for (int hook = 0; hook < kHookCount; ++hook)
        sum += kHooks[hook].kind == kind ? calls[hook].load() : 0;
    return sum;
}

// malloc(0) may return null, which would look like a failure, while operator new must give a
// non-null pointer even for size 0; hence at least one byte is asked for.
void* CountedMalloc(std::size_t size) {
    TallyAllocation();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

// Uses the __glew* variables themselves, as their address is what has to be swapped. The linked
// hooks need no installing: the dynamic linker binds to them by name.
DriverCallCounter::DriverCallCounter() {
#define KF_INSTALL(kind, fn) GlewHook<k##fn, decltype(__glew##fn)>::Install(__glew##fn);
    KF_GLEW_HOOKS(KF_INSTALL)
#undef KF_INSTALL
}

// Stops the count first, because the linked hooks and the heap operators remain after the GLEW
// pointers are put back.
DriverCallCounter::~DriverCallCounter() {
    Stop();
#define KF_REMOVE(kind, fn) GlewHook<k##fn, decltype(__glew##fn)>::Remove(__glew##fn);
    KF_GLEW_HOOKS(KF_REMOVE)
#undef KF_REMOVE
}

// The flag is thread-local, so checks made by the releasing thread go straight through.
void DriverCallCounter::HoldObjectChecksOnThisThread(bool hold) {
    t_holdChecks = hold;
}

// Looks at held before the clock, so a check already waiting is reported even with a zero timeout.
bool DriverCallCounter::WaitForAHeldCheck(std::chrono::milliseconds timeout) {
    for (const auto end = std::chrono::steady_clock::now() + timeout; !held;)
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Compares the hold number as well as held. Say hold 3 is let go and its thread reaches the next
// check between two polls: held is true again, but holds is now 4, so the loop ends instead of
// waiting on a check no one has released. A release sent while nothing is held is not remembered,
// since the next hold clears letGo; call WaitForAHeldCheck first.
void DriverCallCounter::LetTheHeldCheckGo() {
    const int hold = holds;
    letGo = true;
    while (held && holds == hold)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sets counting last, after the counts are cleared and the thread is recorded, so that nothing is
// counted against old totals or the previous thread.
void DriverCallCounter::Start() {
    for (auto& count : calls)
        count = 0;
    allocations = 0;
    releases = 0;
    countingThread = std::this_thread::get_id();
    counting = true;
}

void DriverCallCounter::Stop() {
    counting = false;
}

int DriverCallCounter::Queries() const {
    return Sum(Kind::Query);
}

int DriverCallCounter::Creations() const {
    return Sum(Kind::Creation);
}

int DriverCallCounter::Draws() const {
    return Sum(Kind::Draw);
}

// These calls are part of Creations too.
int DriverCallCounter::Links() const {
    return calls[kLinkProgram].load();
}

int DriverCallCounter::Allocations() const {
    return allocations.load();
}

// Five blocks made and three freed give 2. The result is negative when more blocks from before
// Start are freed than new ones are kept.
int DriverCallCounter::NetAllocations() const {
    return allocations.load() - releases.load();
}

// Call it after Stop: the text is built on the heap, so with counting still on, its own blocks may
// show up in the operator new figure.
std::string DriverCallCounter::Describe() const {
    std::string text;
    for (int hook = 0; hook < kHookCount; ++hook)
        if (const int count = calls[hook].load())
            text += std::string(text.empty() ? "" : ", ") + kHooks[hook].name + " " + std::to_string(count);
    if (const int count = allocations.load())
        text += std::string(text.empty() ? "" : ", ") + "operator new " + std::to_string(count);
    return text.empty() ? "nothing" : text;
}

} // namespace kftest

// The project builds with hidden visibility; these must be seen by the plug-in.
#define KF_EXPORTED __attribute__((visibility("default")))

extern "C" {
// params and args bring their own parentheses, so they form the declaration and the call as they
// stand, and returning a void call is valid C++. The real function is looked up once, on the first
// call, and kept in the static. C linkage keeps the plain name that the plug-in binds to.
#define KF_DEFINE_LINKED(kind, fn, ret, params, args)                                                        \
    KF_EXPORTED ret GLAPIENTRY gl##fn params {                                                               \
        kftest::Tally(kftest::k##fn);                                                                        \
        static const auto real = kftest::Next<ret(GLAPIENTRY*) params>("gl" #fn);                            \
        return real args;                                                                                    \
    }
KF_LINKED_HOOKS(KF_DEFINE_LINKED)
#undef KF_DEFINE_LINKED
}

// Heap allocations through C++ new; delete is replaced too so every block goes back the way it came.
KF_EXPORTED void* operator new(std::size_t size) {
    return kftest::CountedMalloc(size);
}
KF_EXPORTED void* operator new[](std::size_t size) {
    return kftest::CountedMalloc(size);
}
// The nothrow forms report failure by returning null, so they cannot go through CountedMalloc,
// which throws.
KF_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    kftest::TallyAllocation();
    return std::malloc(size ? size : 1);
}
KF_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    kftest::TallyAllocation();
    return std::malloc(size ? size : 1);
}
KF_EXPORTED void operator delete(void* block) noexcept {
    kftest::Release(block);
}
KF_EXPORTED void operator delete[](void* block) noexcept {
    kftest::Release(block);
}
// The sized forms ignore the size, as free needs only the pointer.
KF_EXPORTED void operator delete(void* block, std::size_t) noexcept {
    kftest::Release(block);
}
KF_EXPORTED void operator delete[](void* block, std::size_t) noexcept {
    kftest::Release(block);
}
KF_EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept {
    kftest::Release(block);
}
KF_EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept {
    kftest::Release(block);
}

/*
 * Measures CPU and GPU time per render call and appends a summary line to a log while logging is
 * switched on. FrameBegin checks the switch, notes the CPU time and stamps the GPU's start;
 * FrameEnd stamps the end, adds the frame to the current window and, when the window is over,
 * writes it out and starts another. The switch is shared by all instances under a lock, while
 * queries and window belong to one sampler. GPU results arrive some frames later through a small
 * ring of query pairs.
 */
#include "diagnostics/PerfLog.h"

#include "ffgl/PluginInfo.h"
#include "gl/ContextNames.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kf::diagnostics {
namespace {

// Limits both the shared scan and each sampler's own look at its result. A sampler may read a scan
// almost 3 seconds old, so a new marker can take nearly 6 seconds to act.
constexpr double kCheckInterval = 3.0;
constexpr double kWriteInterval = 5.0;

double Now() {
    return static_cast<double>(platform::MonotonicNanoseconds()) * 1e-9;
}

// For a base B this gives B/KervFX/, or B/Documents/KervFX/ with addDocuments. The closing
// separator lets callers append a file name directly.
std::string KervFolderUnder(const std::string& base, bool addDocuments) {
    const char sep = platform::kPathSeparator;
    return base + sep + (addDocuments ? std::string("Documents") + sep : std::string()) + "KervFX" + sep;
}

// A folder the marker is looked for in, and the log written to.
struct Candidate {
    std::string folder;
    std::string marker;
};

// Made once, so the periodic look for the marker allocates nothing while a show runs.
const std::vector<Candidate>& Candidates() {
    static const std::vector<Candidate> candidates = [] {
        std::vector<Candidate> list;
        for (const std::string& folder : PerfCandidateFolders())
            list.push_back({folder, folder + "perf_on"});
        return list;
    }();
    return candidates;
}

// The process-wide result of looking for FX_PERF and the marker, refreshed at most every 3 seconds.
// Every instance reads it, from whichever host thread draws it.
class PerfSwitch {
public:
    // Scans first when a scan is due; answers whether logging is on and copies the folder.
    bool Read(double now, std::string& folder) {
        // Held during the scan too, so threads arriving together cause one scan. The folder is
        // copied out under the lock because a later scan may rewrite folder_.
        std::lock_guard<std::mutex> guard(lock_);
        ScanIfDue(now);
        folder = folder_;
        return enabled_;
    }

private:
    void ScanIfDue(double now) {
        // A scan is normally due at most 3 seconds ahead. With nextScan_ at 103, a time of 101
        // skips the scan, but a time of 50 is 53 seconds short and scans at once.
        if (now < nextScan_ && nextScan_ - now <= 10.0) // a scan far ahead means the clock was reset
            return;
        nextScan_ = now + kCheckInterval;
        // Both results are rebuilt from nothing at each scan, so deleting the marker turns logging
        // off again unless FX_PERF is set.
        enabled_ = platform::EnvironmentVariableSet("FX_PERF");
        folder_.clear();
        for (const Candidate& candidate : Candidates()) {
            if (platform::FileExists(candidate.marker)) {
                enabled_ = true;
                folder_ = candidate.folder;
                break;
            }
        }
        // FX_PERF alone names no folder, so the first candidate is used. With no candidates the
        // folder stays empty and the log name is relative to the working directory.
        if (enabled_ && folder_.empty() && !Candidates().empty())
            folder_ = Candidates().front().folder;
    }

    std::mutex lock_;
    double nextScan_ = 0.0;
    bool enabled_ = false;
    std::string folder_;
};

PerfSwitch g_switch;

std::string PluginName() {
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    if (!info)
        return {};
    const char* name = info->Info().PluginName;
    // The name field is 16 bytes and a name of full length has no terminator, so the search for
    // the end stops at the field's size.
    return std::string(name, std::find(name, name + sizeof info->Info().PluginName, '\0'));
}

std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // The two platform calls take their arguments in opposite order; both fill the caller's record
    // instead of a static one shared between threads.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

std::vector<std::string> PerfCandidateFolders() {
    static std::mutex lock;
    static std::vector<std::string> folders;
    std::lock_guard<std::mutex> guard(lock);
    // Only a list with entries counts as made; an empty one is looked up again at the next call.
    if (!folders.empty())
        return folders;
    // Comes first because the order decides both which marker wins and where FX_PERF logs when
    // there is no marker.
    if (const std::string documents = platform::DocumentsFolder(); !documents.empty())
        folders.push_back(KervFolderUnder(documents, false));
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (const auto base = platform::EnvironmentValue(variable))
            folders.push_back(KervFolderUnder(*base, true));
    return folders;
}

void PerfSampler::FrameBegin() {
    const double now = Now();
    if (now >= nextCheck_) {
        nextCheck_ = now + kCheckInterval;
        CheckSwitch(now);
    }
    if (!enabled_)
        return;
    frameStart_ = now;
    if (!created_) {
        // Made at the first logged frame, when a context is current, so an instance that never
        // logs owns no queries.
        glGenQueries(2 * kSlots, queries_);
        queryContext_ = gl::AdoptNames(queries_, 2 * kSlots);
        created_ = true;
        std::fill(std::begin(pending_), std::end(pending_), false);
    }
    // Runs before the slot test below, so a slot whose result has just arrived can serve this
    // frame.
    CollectGpuSamples();
    // If the ring is full, this frame gets no GPU sample but still counts for the CPU figures;
    // stamping again would overwrite a result not yet read.
    if (!pending_[writeSlot_])
        glQueryCounter(queries_[2 * writeSlot_], GL_TIMESTAMP);
}

void PerfSampler::CheckSwitch(double now) {
    if (!g_switch.Read(now, folder_)) {
        enabled_ = false;
        return;
    }
    // Only the change from off to on starts a new window; otherwise the time spent switched off
    // would drag down the frame rate.
    if (!enabled_) {
        nextWrite_ = now + kWriteInterval;
        window_ = Window{now};
    }
    enabled_ = true;
}

void PerfSampler::CollectGpuSamples() {
    // Only finished samples are read, so logging never makes the CPU wait for the GPU.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!pending_[slot])
            continue;
        GLint available = 0;
        // Asking for the end stamp is enough: it was issued after the begin stamp, so the begin is
        // ready as well.
        glGetQueryObjectiv(queries_[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries_[2 * slot], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries_[2 * slot + 1], GL_QUERY_RESULT, &end);
        pending_[slot] = false;
        // The stamps are unsigned, so a reversed pair would wrap to an enormous time. The slot has
        // been freed by now and is not lost to the ring.
        if (end <= begin)
            continue;
        const double milliseconds = static_cast<double>(end - begin) / 1e6;
        window_.gpuSum += milliseconds;
        window_.gpuMax = std::max(window_.gpuMax, milliseconds);
        ++window_.gpuSamples;
    }
}

void PerfSampler::FrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    if (!enabled_)
        return;
    const double now = Now();
    // The same test on the same slot as in FrameBegin, so an end stamp is issued only for a frame
    // that has its begin stamp.
    if (!pending_[writeSlot_]) {
        glQueryCounter(queries_[2 * writeSlot_ + 1], GL_TIMESTAMP);
        pending_[writeSlot_] = true;
        writeSlot_ = (writeSlot_ + 1) % kSlots;
    }
    const double cpu = (now - frameStart_) * 1000.0;
    ++window_.frames;
    window_.cpuSum += cpu;
    window_.cpuMax = std::max(window_.cpuMax, cpu);
    if (now < nextWrite_)
        return;
    WriteLine(now, viewportWidth, viewportHeight, renderScale);
    nextWrite_ = now + kWriteInterval;
    // Samples still pending are added to the new window when they arrive, which is why gpuSamples
    // is counted apart from frames.
    window_ = Window{now};
}

void PerfSampler::WriteLine(double now, int viewportWidth, int viewportHeight, float renderScale) const {
    std::FILE* file = platform::OpenForAppend(folder_ + "perf.log");
    if (!file)
        return; // the line is lost; the window restarts as if it had been written
    const double seconds = std::max(now - window_.start, 0.001);
    // -1 in the log means that no GPU result arrived in this window, which a 0 would hide. The 1
    // ms floor above keeps the frame rate finite; 300 frames in 5 seconds give 60.
    const double gpuMean = window_.gpuSamples > 0 ? window_.gpuSum / window_.gpuSamples : -1.0;
    std::fprintf(
        file,
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
        LocalTime().c_str(), PluginName().c_str(), viewportWidth, viewportHeight,
        static_cast<double>(renderScale) * 100.0, window_.frames / seconds, gpuMean, window_.gpuMax,
        window_.cpuSum / std::max(window_.frames, 1), window_.cpuMax);
    std::fclose(file);
}

void PerfSampler::Release() {
    if (created_)
        gl::DeleteNames(queryContext_, gl::NameKind::Query, queries_, 2 * kSlots);
    created_ = false;
    // The results went with the deleted queries. With every slot free, writeSlot_ may stay where
    // it is, and the next logged frame makes new queries.
    std::fill(std::begin(pending_), std::end(pending_), false);
}

} // namespace kf::diagnostics

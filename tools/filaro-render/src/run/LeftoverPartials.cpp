/*
 * Clears away partial files whose writing process no longer exists. The folders the plan writes to
 * are scanned, an entry's name is split into the target's name and a pid, and the entry is
 * unlinked only when that name is one the render would write and the pid is gone.
 */
#include "run/LeftoverPartials.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/Paths.h"
#include "out/StillsAndSheet.h"

namespace filaro {
namespace {

bool processIsGone(long pid) {
    // Signal 0 only tests for existence. ESRCH alone counts as gone, since EPERM means a live
    // process of another user. A pid of 0 or below would address process groups, hence the guard.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// ".name.partial-<pid>": the name it stands for and the process that wrote it, pid 0 when it is not one.
long partialOf(const std::string& entry, std::string& name) {
    // ".out.mp4.partial-123" has its mark at 8 and gives "out.mp4" and 123; a mark below 2 would
    // leave an empty name.
    const size_t mark = entry.rfind(".partial-");
    if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 2)
        return 0;
    const std::string digits = entry.substr(mark + 9);
    char* end = nullptr;
    const long pid = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0')
        return 0;
    name = entry.substr(1, mark - 1);
    return pid;
}

void removeIn(const std::string& folder, const std::function<bool(const std::string&)>& isOurs) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name;
        const long pid = partialOf(entry->d_name, name);
        if (pid != 0 && isOurs(name) && processIsGone(pid))
            ::unlink((folder + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

void removeBeside(const std::string& target) {
    const std::string name = baseName(target);
    removeIn(parentDir(target), [&](const std::string& partial) { return partial == name; });
}

} // namespace

void removeLeftoverPartials(const RenderPlan& plan) {
    if (plan.wantVideo())
        removeBeside(plan.output);
    if (plan.sweep)
        removeBeside(plan.sheetPath);
    if (!plan.stillsDir.empty())
        removeIn(plan.stillsDir, isStillName);
}

} // namespace filaro

/*
 * Answers file questions with stat() and cuts path text at its last '/' and last '.'. The text
 * functions never touch the disk, so they work as well on names that do not exist yet or that hold
 * a sequence pattern. The program's own location is read from the link Linux keeps under /proc,
 * and its folder is cut from that.
 */
#include "common/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>

namespace filaro {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string parentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "takes.v2/clip" has no extension, while
    // "takes.v2/clip.MOV" gives "mov".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string e = path.substr(dot + 1);
    // tolower() is defined only for unsigned char values and EOF, so a negative char, as in UTF-8
    // names, is cast first.
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A leading dot is part of the name: ".png" stays whole, while "frame_%04d.png" becomes
    // "frame__04d".
    if (dot != std::string::npos && dot > 0)
        base = base.substr(0, dot);
    for (char& c : base)
        if (c == '%')
            c = '_';
    return base;
}

std::string withoutExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string exePath() {
    char buf[PATH_MAX];
    // readlink() writes no terminating zero, so one byte is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    buf[n] = 0;
    return buf;
}

std::string exeDir() {
    const std::string path = exePath();
    return path.empty() ? "." : parentDir(path);
}

} // namespace filaro

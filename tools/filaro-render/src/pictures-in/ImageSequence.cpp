/*
 * Works out which numbers an image sequence covers by listing its folder. The pattern is split
 * into the text before and after its number field, each folder entry is matched against both, and
 * the number found is formatted again and compared with the entry, so FFmpeg's own formatter has
 * the last word.
 */
#include "pictures-in/ImageSequence.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

namespace filaro {
namespace {

// The number a folder entry carries where the pattern has its %d, when the entry could be one of its files.
std::optional<int> numberIn(const std::string& name, const std::string& before, const std::string& after) {
    // The strict size test leaves at least one character for the number, so std::stoi never gets
    // an empty string.
    if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    const std::string digits = name.substr(before.size(), name.size() - before.size() - after.size());
    // Nine digits at most, so that the value fits an int.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoi(digits);
}

} // namespace

bool isSequencePattern(const std::string& path) {
    struct stat st {};
    return path.find('%') != std::string::npos && ::stat(path.c_str(), &st) != 0;
}

std::string sequenceFileName(const std::string& pattern, int number) {
    // The spare 32 bytes hold the number's digits; a pattern FFmpeg cannot fill in gives "".
    std::vector<char> name(pattern.size() + 32);
    if (av_get_frame_filename(name.data(), int(name.size()), pattern.c_str(), number) < 0)
        return "";
    return name.data();
}

std::optional<SequenceNumbers> findSequenceNumbers(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // "shot_%04d.png": the text before the '%' and after the 'd'.
    const size_t percent = base.find('%');
    const size_t d = base.find('d', percent);
    if (percent == std::string::npos || d == std::string::npos)
        return std::nullopt;
    const std::string before = base.substr(0, percent), after = base.substr(d + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    // Numbers read from names are never negative, so `last` still at -1 after the loop means
    // nothing matched.
    SequenceNumbers found{INT_MAX, -1};
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<int> n = numberIn(entry->d_name, before, after);
        // The pattern's own spelling of the number decides ("%04d" takes 0042, not 42).
        if (n && sequenceFileName(base, *n) == entry->d_name) {
            found.first = std::min(found.first, *n);
            found.last = std::max(found.last, *n);
        }
    }
    ::closedir(dir);
    if (found.last < 0)
        return std::nullopt;
    return found;
}

} // namespace filaro

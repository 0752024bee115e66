// Image sequences named by a printf-style pattern ("shot_%04d.png"), as FFmpeg's image reader takes them.
#pragma once

#include <optional>
#include <string>

namespace filaro {

// A name with '%' is a sequence pattern only when no file of that very name exists: downloads are often
// called "100%.mp4" or "a%20b.mp4".
bool isSequencePattern(const std::string& path);

// The file the pattern names for this number.
std::string sequenceFileName(const std::string& pattern, int number);

// The lowest and highest numbers for which the pattern names a file in its folder.
struct SequenceNumbers {
    int first = 0;
    int last = 0;
};
std::optional<SequenceNumbers> findSequenceNumbers(const std::string& pattern);

} // namespace filaro

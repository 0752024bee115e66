// Path text and file-system questions the renderer asks about its inputs and outputs.
#pragma once

#include <string>

namespace filaro {

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Both names lead to one file (the same device and inode), however they are spelt or linked.
bool sameFile(const std::string& a, const std::string& b);
// The folder part of a path: "." without one, "/" at the root.
std::string parentDir(const std::string& path);
// The name after the last '/'.
std::string baseName(const std::string& path);
// Lower case, without the dot; "" without one.
std::string extensionOf(const std::string& path);
// The file name without folder and extension, '%' replaced (names made from a sequence pattern).
std::string stemOf(const std::string& path);
std::string withoutExtension(const std::string& path);
// The running program's file ("" when the system does not say) and the folder it lies in.
std::string exePath();
std::string exeDir();

} // namespace filaro

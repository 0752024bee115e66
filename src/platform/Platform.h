// The only place that knows the operating system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kf::platform {

// Handle of the GL context current on this thread (null when none). Only a hint of which context it
// is: a host may destroy a context and be given its handle for a new one (see gl/ContextMarkers.h).
void* CurrentGLContext();

// Nanoseconds from a monotonic clock.
uint64_t MonotonicNanoseconds();

// A line for a developer watching the debugger (no-op where there is no debugger channel).
void DebuggerOutput(const std::string& line);

// The user's documents folder in UTF-8, empty when it cannot be found.
std::string DocumentsFolder();

// True when the environment variable exists, whatever its value (even empty).
bool EnvironmentVariableSet(const char* name);
// The variable's value, in the form the system keeps it (the ANSI code page on Windows).
std::optional<std::string> EnvironmentValue(const char* name);

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// File paths are UTF-8, or on Windows also the ANSI code page (the form environment values come in).
// True when a file or folder exists at the path.
bool FileExists(const std::string& path);
// Opens the file for appending in binary mode ("ab"); null when it cannot be opened.
std::FILE* OpenForAppend(const std::string& path);

} // namespace kf::platform

// How a stage of the renderer gives up: its message goes to standard error at once, and its exit code
// travels up to main().
#pragma once

#include <cstdio>
#include <string>

namespace filaro {

struct Failure {
    int code;
};

[[noreturn]] inline void fail(int code, const std::string& message) {
    std::fprintf(stderr, "filaro-render: %s\n", message.c_str());
    throw Failure{code};
}

} // namespace filaro

// The texture units every effect-composed program (main, pre, state) reads its inputs on.
#pragma once

#include "gl/GL.h"

namespace kf::unit {

constexpr GLuint kInput = 0;
constexpr GLuint kMask = 1;
constexpr GLuint kMotion = 3;
constexpr GLuint kPre = 4;
constexpr GLuint kPhysics = 5;
constexpr GLuint kReveal = 6;
constexpr GLuint kState = 8;
constexpr GLuint kEcho0 = 9;
constexpr GLuint kInertia = 15;

} // namespace kf::unit

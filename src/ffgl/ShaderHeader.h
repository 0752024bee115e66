// The texts the kit puts around every program it builds from a parameter list.
#pragma once

#include <string>
#include <vector>

namespace ffglqs {

// Vertex stage of the main, pre and state programs: i_uv runs over the used part of the input.
extern const char* const kVertexStage;

// "#version 410 core", the output, the built-in uniforms and, for effects, the input texture.
std::string FragmentHeader(bool effect);

// One "uniform float <name>;" line per parameter, in parameter order.
std::string ParameterUniforms(const std::vector<std::string>& names);

} // namespace ffglqs

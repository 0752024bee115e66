#pragma once

#include "ffgl/FFGLAbi.h"

namespace ffgl {

// Answers the parameter codes; false when `code` is not one of them.
bool AnswerParamQuestion(uint32_t code, FFMixed input, void* handle, FFMixed& answer);

} // namespace ffgl

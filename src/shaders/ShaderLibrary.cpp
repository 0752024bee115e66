#include "shaders/Composer.h"

#include "glsl/CommonLibraryColour.glsl.h"
#include "glsl/CommonLibraryFields.glsl.h"
#include "glsl/CommonLibraryNoise.glsl.h"
#include "glsl/CommonLibraryStudio.glsl.h"
#include "glsl/MainWrapper.glsl.h"
#include "glsl/SafeMath.glsl.h"

namespace kf {

// The common library is kept in four files, joined in the one order that defines every function
// before its first use.
const ShaderBlocks& FrameworkShaderBlocks() {
    static const ShaderBlocks blocks{
        glsl::SafeMath,
        std::string(glsl::CommonLibraryFields) + glsl::CommonLibraryNoise + glsl::CommonLibraryColour +
            glsl::CommonLibraryStudio,
        glsl::MainWrapper,
    };
    return blocks;
}

} // namespace kf

// Warm-ups. A driver that generates a program's machine code at its first draw (llvmpipe, and
// drivers that recompile for state) makes that draw cost hundreds of milliseconds for a big
// program. A warm-up pays it ahead of need: a draw of the program into a target of a few pixels of
// the format it will later draw to, with textures bound on its units that the driver samples as it
// will sample the real ones (the same format, filtering, wrapping and power-of-two sides, on which
// the generated code depends, unlike their size or contents). The real draw then finds its code made.
#pragma once

#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "pipeline/FrameSizes.h"

#include <deque>
#include <vector>

namespace kf {

// What besides the program and the target's format decides the code a main-program draw gets: the
// textures that differ between frames of different settings. Other passes always read the same kinds.
namespace mainInput {
constexpr unsigned kStabilised = 1;   // the steadied copy in place of the host's input
constexpr unsigned kRevealField = 2;  // the reveal field bound
constexpr unsigned kInertiaField = 4; // the big-output inertia field bound
} // namespace mainInput

struct DrawVariant {
    GLenum target = GL_RGBA8; // the colour format drawn to
    unsigned inputs = 0;      // mainInput:: flags

    bool operator==(const DrawVariant& other) const {
        return target == other.target && inputs == other.inputs;
    }
};

class Priming {
public:
    // Off, every draw counts as warm: instances made with every program wait for nothing.
    void SetOn(bool on) { on_ = on; }

    bool Warm(const gl::Program& program, const DrawVariant& variant) const;
    void MarkWarm(const gl::Program& program, const DrawVariant& variant);

    // A target of a few pixels of this format to draw a warm-up into, or null when none can be made.
    const gl::RenderTarget* Target(GLenum format);
    // The same with two outputs of one format, as the physics pass draws.
    const gl::RenderTarget* JointTarget(GLenum format);
    // A texture sampled as a target of this format and size would be, for a warm-up before the real
    // one exists; 0 when none can be made.
    GLuint StandIn(GLenum format, Size like);

    // The colour format of the host's framebuffer, asked of the driver once (the framebuffer must be
    // bound for drawing) and kept until Release; never asked while off.
    GLenum HostFormat() const;

    void Release();

private:
    struct Tiny {
        GLenum format;
        Size size;
        bool standIn;
        gl::RenderTarget target;
    };
    const gl::RenderTarget* Find(GLenum format, Size size, bool standIn);

    struct WarmDraw {
        const gl::Program* program;
        GLuint name; // a program released and made again is a new program
        DrawVariant variant;
    };

    bool on_ = false;
    std::vector<WarmDraw> warm_;
    std::deque<Tiny> tiny_; // kept in place: callers hold several at once
    gl::RenderTarget jointOutputs_[2];
    gl::RenderTarget joint_;
    mutable GLenum hostFormat_ = 0;
};

} // namespace kf

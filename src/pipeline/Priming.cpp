#include "pipeline/Priming.h"

#include <algorithm>

namespace kf {
namespace {

constexpr Size kTargetSize{4, 4};

bool PowerOfTwo(int side) {
    // A power of two has one set bit, which the mask clears: 8 & 7 is 0, while 6 & 5 is 4. Zero
    // would pass that test too, hence the check for a positive side.
    return side > 0 && (side & (side - 1)) == 0;
}

// Two texels on a side that is a power of two, three on one that is not.
int StandInSide(int like) {
    return PowerOfTwo(like) ? 2 : 3;
}

// The nearest format of those the targets are made in; what cannot be told apart reads as 8 bits.
GLenum FormatOf(GLint componentType, GLint redBits, GLint alphaBits) {
    if (componentType == GL_FLOAT)
        return redBits > 16 ? GL_RGBA32F : GL_RGBA16F;
    if (redBits == 10)
        return GL_RGB10_A2;
    if (redBits == 16)
        return GL_RGBA16;
    return alphaBits > 0 ? GL_RGBA8 : GL_RGB8;
}

} // namespace

bool Priming::Warm(const gl::Program& program, const DrawVariant& variant) const {
    return !on_ || std::any_of(warm_.begin(), warm_.end(), [&](const WarmDraw& draw) {
        return draw.program == &program && draw.name == program.Name() && draw.variant == variant;
    });
}

void Priming::MarkWarm(const gl::Program& program, const DrawVariant& variant) {
    // Warm is also true while priming is off, so nothing is recorded then, and no entry is added
    // twice.
    if (!Warm(program, variant))
        warm_.push_back({&program, program.Name(), variant});
}

const gl::RenderTarget* Priming::Find(GLenum format, Size size, bool standIn) {
    for (const Tiny& tiny : tiny_)
        if (tiny.format == format && tiny.size.width == size.width && tiny.size.height == size.height &&
            tiny.standIn == standIn)
            return &tiny.target;
    Tiny made{format, size, standIn, {}};
    // A failure is not stored, so the next request tries again.
    if (!gl::CreateTarget(made.target, size.width, size.height, format))
        return nullptr;
    tiny_.push_back(made);
    return &tiny_.back().target;
}

const gl::RenderTarget* Priming::Target(GLenum format) {
    return Find(format, kTargetSize, false);
}

const gl::RenderTarget* Priming::JointTarget(GLenum format) {
    // The format counts only when the joint target is made; later calls get the same target until
    // Release.
    if (joint_.Exists())
        return &joint_;
    for (gl::RenderTarget& output : jointOutputs_)
        if (!gl::CreateTarget(output, kTargetSize.width, kTargetSize.height, format))
            return nullptr;
    return gl::CreateJointTarget(joint_, jointOutputs_[0], jointOutputs_[1]) ? &joint_ : nullptr;
}

GLuint Priming::StandIn(GLenum format, Size like) {
    const gl::RenderTarget* standIn = Find(format, {StandInSide(like.width), StandInSide(like.height)}, true);
    return standIn ? standIn->texture : 0;
}

GLenum Priming::HostFormat() const {
    // This answer is not kept, so switching priming on later still asks the driver.
    if (!on_)
        return GL_RGBA8;
    if (hostFormat_)
        return hostFormat_;
    GLint drawBuffer = GL_NONE, framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // The window's own framebuffer names its buffers by side; a query of one it lacks answers none.
    GLenum attachment = static_cast<GLenum>(drawBuffer);
    if (framebuffer == 0)
        attachment = drawBuffer == GL_FRONT  ? GL_FRONT_LEFT
                     : drawBuffer == GL_BACK ? GL_BACK_LEFT
                                             : attachment;
    GLint type = GL_NONE;
    if (attachment != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Stored before the attachment is known to exist, so a missing one is remembered as 8 bits and
    // not asked for again.
    hostFormat_ = GL_RGBA8;
    if (type == GL_NONE)
        return hostFormat_;
    // A query that fails leaves its value untouched, and these starting values lead FormatOf to
    // GL_RGBA8.
    GLint componentType = GL_UNSIGNED_NORMALIZED, red = 8, alpha = 8;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &componentType);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                          &red);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    hostFormat_ = FormatOf(componentType, red, alpha);
    return hostFormat_;
}

void Priming::Release() {
    warm_.clear();
    gl::ReleaseTarget(joint_);
    for (gl::RenderTarget& output : jointOutputs_)
        gl::ReleaseTarget(output);
    for (Tiny& tiny : tiny_)
        gl::ReleaseTarget(tiny.target);
    tiny_.clear();
    // Zero means not asked yet: the next HostFormat queries again. Whether priming is on stays as
    // it was.
    hostFormat_ = 0;
}

} // namespace kf

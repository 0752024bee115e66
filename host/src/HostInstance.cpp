/*
 * Drives one plug-in instance from the host side: methods pack their arguments into FFGL structs
 * or integers and send them through the PluginLibrary together with the instance pointer.
 * instantiate must succeed first; until then, calls that need the instance return false or an
 * empty optional without sending a message. Calls that change the instance keep the plug-in's raw
 * answer in last_, while the const getters leave it alone. The viewport stored by instantiate and
 * resize is the one processFrame later gives to OpenGL.
 */
#include "kfhost/HostInstance.h"

#include <GL/glew.h>

namespace kfhost {

using ffgl::FFMixed;

HostInstance::HostInstance(const PluginLibrary& library) : lib_(library) {}

HostInstance::~HostInstance() {
    if (instance_)
        deinstantiate();
}

bool HostInstance::instantiate(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    // A second instantiate is refused while an instance exists, since overwriting instance_ would
    // lose the pointer needed to release the first one.
    if (instance_ || !lib_.ok())
        return false;
    ffgl::FFGLViewportStruct vp{x, y, width, height};
    last_ = lib_.callPtr(ffgl::FF_INSTANTIATE_GL, &vp, nullptr);
    void* p = last_.PointerValue;
    // Failure can arrive as null or as FFGL's fail value in pointer form. Both are tested before
    // instance_ and viewport_ change, so a failed attempt alters last_ alone.
    if (p == nullptr || p == ffgl::failPointer())
        return false;
    instance_ = p;
    viewport_ = vp;
    return true;
}

bool HostInstance::deinstantiate() {
    if (!instance_)
        return false;
    last_ = lib_.callUInt(ffgl::FF_DEINSTANTIATE_GL, 0, instance_);
    // Cleared even when the plug-in reports failure, so the destructor does not send the message
    // again and instantiate can be called anew.
    instance_ = nullptr;
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::setParameter(uint32_t index, float value) {
    if (!instance_)
        return false;
    ffgl::SetParameterStruct s{};
    s.ParameterNumber = index;
    // The float travels as its raw bits in the integer member: 1.0f is sent as 0x3F800000, not as
    // 1.
    s.NewParameterValue = ffgl::uintResult(ffgl::floatBits(value));
    last_ = lib_.callPtr(ffgl::FF_SET_PARAMETER, &s, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

std::optional<uint32_t> HostInstance::parameterIndex(const std::string& name) const {
    // The table is fetched on the first lookup and reused, so later lookups by name send nothing
    // to the plug-in. An empty table does not count as fetched and is asked for again.
    if (table_.empty())
        table_ = lib_.parameters(instance_);
    if (const ParameterInfo* p = findParameter(table_, name))
        return p->index;
    return std::nullopt;
}

bool HostInstance::setParameter(const std::string& name, float value) {
    auto index = parameterIndex(name);
    return index && setParameter(*index, value);
}

std::optional<float> HostInstance::getParameter(uint32_t index) const {
    if (!instance_)
        return std::nullopt;
    FFMixed r = lib_.callUInt(ffgl::FF_GET_PARAMETER, index, instance_);
    // FF_FAIL shares the 32 bits with the value. Its pattern, 0xFFFFFFFF, is a NaN when read as a
    // float, so no ordinary parameter value is mistaken for a failure.
    if (r.UIntValue == ffgl::FF_FAIL)
        return std::nullopt;
    return ffgl::bitsFloat(r.UIntValue);
}

std::optional<float> HostInstance::getParameter(const std::string& name) const {
    auto index = parameterIndex(name);
    if (!index)
        return std::nullopt;
    return getParameter(*index);
}

std::optional<std::string> HostInstance::displayText(uint32_t index) const {
    if (!instance_)
        return std::nullopt;
    void* p = lib_.callUInt(ffgl::FF_GET_PARAMETER_DISPLAY, index, instance_).PointerValue;
    if (p == nullptr || p == ffgl::failPointer())
        return std::nullopt;
    return std::string(static_cast<const char*>(p));
}

bool HostInstance::setTime(double seconds) {
    if (!instance_)
        return false;
    last_ = lib_.callPtr(ffgl::FF_SET_TIME, &seconds, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::setBeatInfo(float bpm, float barPhase) {
    if (!instance_)
        return false;
    ffgl::SetBeatinfoStruct b{bpm, barPhase};
    last_ = lib_.callPtr(ffgl::FF_SET_BEATINFO, &b, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::setHostInfo(const char* name, const char* version) {
    if (!instance_)
        return false;
    ffgl::SetHostinfoStruct h{name, version};
    last_ = lib_.callPtr(ffgl::FF_SET_HOSTINFO, &h, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::resize(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    if (!instance_)
        return false;
    ffgl::FFGLViewportStruct vp{x, y, width, height};
    last_ = lib_.callPtr(ffgl::FF_RESIZE, &vp, instance_);
    // The new viewport is kept only if the plug-in accepts it; after a refusal processFrame goes
    // on with the old one.
    if (last_.UIntValue != ffgl::FF_SUCCESS)
        return false;
    viewport_ = vp;
    return true;
}

bool HostInstance::connect() {
    if (!instance_)
        return false;
    last_ = lib_.callUInt(ffgl::FF_CONNECT, 0, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::disconnect() {
    if (!instance_)
        return false;
    last_ = lib_.callUInt(ffgl::FF_DISCONNECT, 0, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

bool HostInstance::processFrame(const InputTexture& input, uint32_t hostFbo, bool bindHostFramebuffer) {
    return processFrame(std::vector<InputTexture>{input}, hostFbo, bindHostFramebuffer);
}

bool HostInstance::processFrame(const std::vector<InputTexture>& inputs, uint32_t hostFbo,
                                bool bindHostFramebuffer) {
    if (!instance_)
        return false;
    // Both vectors get their full size up front because pointers holds addresses of elements in
    // records; growing records would leave those addresses dangling. They must also outlive the
    // call below.
    std::vector<ffgl::FFGLTextureStruct> records(inputs.size());
    std::vector<ffgl::FFGLTextureStruct*> pointers(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const InputTexture& in = inputs[i];
        records[i].Width = in.width;
        records[i].Height = in.height;
        // A hardware size of zero means the texture has no padding: width 1920 with hardwareWidth
        // 0 is sent as 1920 for both.
        records[i].HardwareWidth = in.hardwareWidth ? in.hardwareWidth : in.width;
        records[i].HardwareHeight = in.hardwareHeight ? in.hardwareHeight : in.height;
        records[i].Handle = in.name;
        pointers[i] = &records[i];
    }
    ffgl::ProcessOpenGLStruct frame{};
    frame.numInputTextures = static_cast<uint32_t>(inputs.size());
    frame.inputTextures = pointers.empty() ? nullptr : pointers.data();
    frame.HostFBO = hostFbo;
    // Without this flag the caller's own binding and viewport stay in force, though the plug-in is
    // still told hostFbo.
    if (bindHostFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
        glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                   static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
    }
    last_ = lib_.callPtr(ffgl::FF_PROCESS_OPENGL, &frame, instance_);
    return last_.UIntValue == ffgl::FF_SUCCESS;
}

} // namespace kfhost

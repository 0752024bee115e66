// Drives one plug-in instance through plugMain as a VJ host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "kfhost/PluginLibrary.h"

namespace kfhost {

// An input frame as the host hands it over: GL texture name, picture size and allocated size.
struct InputTexture {
    uint32_t name = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hardwareWidth = 0;  // 0 = same as width
    uint32_t hardwareHeight = 0; // 0 = same as height
};

class HostInstance {
public:
    explicit HostInstance(const PluginLibrary& library);
    // Deinstantiates (code 19) when still alive; the instance's GL context should be current.
    ~HostInstance();
    HostInstance(const HostInstance&) = delete;
    HostInstance& operator=(const HostInstance&) = delete;

    // Code 18 with the viewport record. Fails if already alive.
    bool instantiate(uint32_t width, uint32_t height, uint32_t x = 0, uint32_t y = 0);
    // Code 19.
    bool deinstantiate();
    bool alive() const { return instance_ != nullptr; }
    void* handle() const { return instance_; }
    const ffgl::FFGLViewportStruct& viewport() const { return viewport_; }
    const PluginLibrary& library() const { return lib_; }

    // Code 8 with the float's bit pattern.
    bool setParameter(uint32_t index, float value);
    // Looks the index up by name or display name; false when absent or refused.
    bool setParameter(const std::string& name, float value);
    // Index by name or display name (the table is read once and kept).
    std::optional<uint32_t> parameterIndex(const std::string& name) const;
    // Code 9.
    std::optional<float> getParameter(uint32_t index) const;
    std::optional<float> getParameter(const std::string& name) const;
    // Code 7.
    std::optional<std::string> displayText(uint32_t index) const;

    bool setTime(double seconds);                                                 // 20
    bool setBeatInfo(float bpm, float barPhase);                                  // 38
    bool setHostInfo(const char* name, const char* version);                      // 39
    bool resize(uint32_t width, uint32_t height, uint32_t x = 0, uint32_t y = 0); // 23
    bool connect();                                                               // 21
    bool disconnect();                                                            // 22

    // Code 17. With bindHostFramebuffer (what a host does), binds hostFbo for drawing and reading and
    // sets the viewport to the instance's viewport first; otherwise the GL state is left as it is.
    bool processFrame(const InputTexture& input, uint32_t hostFbo, bool bindHostFramebuffer = true);
    // Any number of inputs, none included ("no input" frames).
    bool processFrame(const std::vector<InputTexture>& inputs, uint32_t hostFbo,
                      bool bindHostFramebuffer = true);

    // Raw answer of the last call made through this object.
    ffgl::FFMixed lastResult() const { return last_; }

private:
    const PluginLibrary& lib_;
    void* instance_ = nullptr;
    ffgl::FFGLViewportStruct viewport_{};
    ffgl::FFMixed last_{};
    mutable std::vector<ParameterInfo> table_;
};

} // namespace kfhost

// The base of every plug-in instance: its parameters, and what the host tells it outside frames.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffgl/Param.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    uint32_t GetNumParams() const { return static_cast<uint32_t>(params_.size()); }
    // Null for an index the plug-in does not have.
    ffglqs::Param* GetParam(uint32_t index) const;
    // Exact, case-sensitive name; null when absent.
    ffglqs::Param* FindParam(const std::string& name) const;
    const std::vector<std::shared_ptr<ffglqs::Param>>& Params() const { return params_; }

    uint32_t GetMinInputs() const { return minInputs_; }
    uint32_t GetMaxInputs() const { return maxInputs_; }

protected:
    void AddParam(std::shared_ptr<ffglqs::Param> param) { params_.push_back(std::move(param)); }
    void SetMinInputs(uint32_t count) { minInputs_ = count; }
    void SetMaxInputs(uint32_t count) { maxInputs_ = count; }

private:
    std::vector<std::shared_ptr<ffglqs::Param>> params_;
    uint32_t minInputs_ = 0;
    uint32_t maxInputs_ = 0;
};

// An instance's GL life and the host values it is told: time, beat, viewport.
class CFFGLPlugin : public CFFGLPluginManager {
public:
    virtual uint32_t InitGL(const ffgl::FFGLViewportStruct& viewport) = 0;
    virtual uint32_t DeInitGL() = 0;
    virtual uint32_t ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) = 0;
    virtual void Connect() { connected_ = true; }
    virtual void Disconnect() { connected_ = false; }

    // A time that is not a number of seconds (NaN or infinite) is not stored: the last good one
    // stays, and the gap is counted so the frame clock does not measure a step across it.
    void SetHostTime(double seconds) {
        if (std::isfinite(seconds))
            hostTime_ = seconds;
        else
            ++hostTimeGaps_;
    }
    // Likewise a tempo or bar phase that is not a number: each keeps its last good value, as both
    // reach the programs and the bar phase the bar count.
    void SetBeatInfo(float bpm, float barPhase) {
        if (std::isfinite(bpm))
            bpm_ = bpm;
        if (std::isfinite(barPhase))
            barPhase_ = barPhase;
    }
    void SetViewport(const ffgl::FFGLViewportStruct& viewport) { viewport_ = viewport; }

    bool IsConnected() const { return connected_; }
    double HostTime() const { return hostTime_; }
    uint32_t HostTimeGaps() const { return hostTimeGaps_; }
    float Bpm() const { return bpm_; }
    float BarPhase() const { return barPhase_; }
    const ffgl::FFGLViewportStruct& Viewport() const { return viewport_; }

    // Storage for the texts the host reads back through pointers; valid until the next call.
    std::string& AnswerBuffer() { return answer_; }

private:
    bool connected_ = false;
    double hostTime_ = 0.0;
    uint32_t hostTimeGaps_ = 0;
    float bpm_ = 120.0f;
    float barPhase_ = 0.0f;
    ffgl::FFGLViewportStruct viewport_{};
    std::string answer_;
};

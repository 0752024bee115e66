// The "stab" group: a temporally steadied copy of the host's input for keyed footage, and the
// reveal field that compares this copy with the previous one for the framework's motion reveal.
#pragma once

#include "gl/ScreenQuad.h"
#include "pipeline/FrameState.h"
#include "pipeline/PassProgram.h"
#include "pipeline/PingPong.h"
#include "pipeline/Priming.h"

namespace kf {

class Stabilisation {
public:
    struct Settings {
        bool person;      // "Scope" is "Person"
        float edgeSmooth; // "Edge_Smooth"
        bool reveal;      // the framework's motion-reveal option is on
        float revealThreshold;
        float decay; // per-frame factor of the reveal trail
    };

    Stabilisation();
    PassProgram& StabiliseProgram() { return stabilise_; }
    PassProgram& RevealProgram() { return revealProgram_; }

    // Makes the steadied copy the frame's current input when the group runs.
    void Run(FrameState& frame, const Settings& settings, const gl::ScreenQuad& quad);
    // The reveal field for the main pass, or null when it does not exist.
    const gl::RenderTarget* RevealField() const;
    void Release();

    // Warm-ups (Priming.h) of the group's programs and of the passes that read the steadied copy,
    // with stand-ins for the copies and the trail until they exist.
    GLuint SteadiedInput(Priming& priming, const FrameState& frame) const;
    GLuint RevealFieldOrStandIn(Priming& priming, const FrameState& frame) const;
    void WarmUpStabilise(const gl::RenderTarget& target, Priming& priming, const FrameState& frame,
                         const gl::ScreenQuad& quad) const;
    void WarmUpReveal(const gl::RenderTarget& target, Priming& priming, const FrameState& frame,
                      const gl::ScreenQuad& quad) const;

private:
    struct RevealSources {
        GLuint current, previous, trail;
    };
    bool EnsurePair(Size size);
    bool PrepareReveal();
    void DrawStabilise(const gl::RenderTarget& target, const FrameState& frame, GLuint previous,
                       const gl::ScreenQuad& quad) const;
    void DrawReveal(const gl::RenderTarget& target, const RevealSources& sources, const Settings& settings,
                    const FrameState& frame, const gl::ScreenQuad& quad) const;

    PassProgram stabilise_;
    PassProgram revealProgram_;
    PingPong stabilised_;
    WarmUp stabilisedWarmUp_;
    PingPong reveal_;
    WarmUp revealWarmUp_;
    Size size_{0, 0};
    bool active_ = false;      // the group ran in the previous frame
    bool revealWasOn_ = false; // the reveal option was on in the previous frame
};

} // namespace kf

// The preview's pictures, drawn by the plug-in on the GL thread with the instance setup of a render. The
// effect remembers what it saw (trails, physics, debris), so the frame at n is drawn by an instance that
// ran up to it from kRunUpSeconds before, never by a cold one; moving on from the frame last drawn with the
// same settings goes on with the same instance, so playing costs one frame a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Image.h"
#include "plan/ParameterExpressions.h"
#include "frames/PluginInstances.h"
#include "preview/PreviewClip.h"
#include "plan/RenderPlan.h"
#include "kfhost/GLHelpers.h"

namespace filaro {

class PreviewFrames {
public:
    static constexpr double kRunUpSeconds = 1.0;

    // On the GL thread, with the context current.
    PreviewFrames(const kfhost::PluginLibrary& lib, const std::string& pluginPath, const PreviewClip& clip,
                  const RenderPlan& plan);
    ~PreviewFrames();

    // Frame n as the video of a render with `plan`'s settings shows it: over black, rows top-down. Nothing
    // when `superseded` answers true between two frames of the run-up. Exit code 1 (as a Failure) when the
    // plug-in fails.
    std::optional<Image> draw(int64_t n, const std::shared_ptr<const RenderPlan>& plan,
                              const std::function<bool()>& superseded);
    // The input of frame n, as the plug-in is given it.
    Image input(int64_t n) const;
    // Frames of the run-up at the clip's rate.
    int64_t runUpFrames() const { return runUpFrames_; }

private:
    void startAt(int64_t first, const std::shared_ptr<const RenderPlan>& plan);
    void drawNext();
    void stop();

    const kfhost::PluginLibrary& lib_;
    const std::string pluginPath_;
    const PreviewClip& clip_;
    const Size size_;
    const int64_t runUpFrames_;
    kfhost::Texture inputTex_;
    // The live instance, the settings it draws with (it keeps a reference) and the frame it drew last.
    std::shared_ptr<const RenderPlan> plan_;
    std::unique_ptr<RenderJobs> jobs_;
    std::unique_ptr<ParameterAnimation> animation_;
    int64_t drawn_ = -1;
};

} // namespace filaro

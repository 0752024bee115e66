/*
 * Draws a clip's frame by feeding the frames before it, in order, to one live set of plug-in
 * instances. draw() goes on with the live set where it can and otherwise has startAt() build a new
 * one; drawNext() then moves it one frame at a time, with drawn_ keeping count, until the main
 * framebuffer can be read back.
 */
#include "preview/PreviewFrames.h"

#include <algorithm>
#include <cmath>

#include "common/Failure.h"
#include "kfhost/Png.h"

namespace filaro {
namespace {

// Premultiplied rows bottom-up, as GL holds them, to what the video shows.
Image shownOverBlack(std::vector<uint8_t> rgba, const Size& size) {
    kfhost::flipRowsRGBA8(rgba.data(), size.width, size.height);
    flattenOverBlack(rgba);
    Image img;
    img.width = size.width;
    img.height = size.height;
    img.rgba = std::move(rgba);
    return img;
}

} // namespace

// The run-up is at least one frame: 30 fps gives 30, while 0.4 fps rounds to 0 and is raised to 1.
PreviewFrames::PreviewFrames(const kfhost::PluginLibrary& lib, const std::string& pluginPath,
                             const PreviewClip& clip, const RenderPlan& plan)
    : lib_(lib), pluginPath_(pluginPath), clip_(clip), size_(plan.size),
      runUpFrames_(std::max<int64_t>(1, std::llround(kRunUpSeconds * plan.fps))),
      inputTex_(kfhost::createTextureRGBA8(plan.size.width, plan.size.height, nullptr)) {
    if (!inputTex_.valid())
        fail(kExitRender, "cannot create the input texture");
}

PreviewFrames::~PreviewFrames() {
    stop();
}

void PreviewFrames::stop() {
    if (jobs_)
        jobs_->deinstantiate();
    jobs_.reset();
    drawn_ = -1;
}

void PreviewFrames::startAt(int64_t first, const std::shared_ptr<const RenderPlan>& plan) {
    // The old jobs refer to *plan_, so they must go before plan_ is replaced and its plan perhaps
    // freed.
    stop();
    plan_ = plan;
    jobs_ = std::make_unique<RenderJobs>(lib_, pluginPath_, *plan_);
    animation_ = std::make_unique<ParameterAnimation>(plan_->animated);
    drawn_ = first - 1;
}

void PreviewFrames::drawNext() {
    const Frame& f = clip_.frame(size_t(drawn_ + 1));
    const std::string refused = jobs_->animate(*animation_, f);
    if (!refused.empty())
        fail(kExitRender, refused);
    kfhost::updateTexture(inputTex_, f.pixels.data());
    if (!jobs_->drawFrame(inputTex_, f.seconds, plan_->beats))
        fail(kExitRender, "frame " + std::to_string(f.index) +
                              ": the plug-in failed to process the frame (plugMain code 17)");
    ++drawn_;
}

std::optional<Image> PreviewFrames::draw(int64_t n, const std::shared_ptr<const RenderPlan>& plan,
                                         const std::function<bool()>& superseded) {
    n = std::clamp<int64_t>(n, 0, int64_t(clip_.size()) - 1);
    // With a run-up of 30 and drawn_ at 100, n = 100 only reads the picture again and n = 130
    // draws 30 more; 99 and 131 start afresh, the latter from 101. Plans are compared by address,
    // so a new plan with equal settings starts afresh too.
    const bool goesOn = jobs_ && plan == plan_ && drawn_ <= n && n - drawn_ <= runUpFrames_;
    if (!goesOn)
        startAt(std::max<int64_t>(0, n - runUpFrames_), plan);
    while (drawn_ < n) {
        if (superseded())
            return std::nullopt;
        drawNext();
    }
    return shownOverBlack(kfhost::readPixelsRGBA8(jobs_->main().fb), size_);
}

Image PreviewFrames::input(int64_t n) const {
    n = std::clamp<int64_t>(n, 0, int64_t(clip_.size()) - 1);
    return shownOverBlack(clip_.frame(size_t(n)).pixels, size_);
}

} // namespace filaro

/*
 * Supplies the moving test clips behind one interface, from a drawn figure or from a video file.
 * Both kinds map a frame index to a time, fill the caller's buffer and then flip the rows, so
 * callers get pictures in GL order.
 */
#include "MovingClips.h"

#include "pictures-in/DemoClip.h"
#include "pictures-in/VideoInput.h"
#include <kfhost/Png.h>

namespace kftest {
namespace {

class DemoFigureClip : public MovingClip {
public:
    DemoFigureClip(uint32_t width, uint32_t height) : width_(width), height_(height) {}

    bool Frame(int index, std::vector<uint8_t>& rgba) override {
        // The time comes from the index alone and the DemoClip is made anew, so this class carries
        // nothing from frame to frame.
        filaro::DemoClip().render(index * kHostStep, width_, height_, rgba);
        kfhost::flipRowsRGBA8(rgba.data(), width_, height_);
        return true;
    }
    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }

private:
    uint32_t width_, height_;
};

class FootageClip : public MovingClip {
public:
    bool Open(const std::string& path, std::string& error) {
        if (video_.open(path, 0.0))
            return true;
        error = video_.error();
        return false;
    }

    bool Frame(int index, std::vector<uint8_t>& rgba) override {
        // Dividing by the file's own rate steps through it one source frame at a time: at 25 fps,
        // index 50 asks for 2.0 seconds.
        if (!video_.frameAt(index / video_.fps(), Width(), Height(), rgba))
            return false;
        kfhost::flipRowsRGBA8(rgba.data(), Width(), Height());
        return true;
    }
    uint32_t Width() const override { return video_.width(); }
    uint32_t Height() const override { return video_.height(); }

private:
    filaro::VideoInput video_;
};

} // namespace

std::unique_ptr<MovingClip> DemoFigure(uint32_t width, uint32_t height) {
    return std::make_unique<DemoFigureClip>(width, height);
}

std::unique_ptr<MovingClip> Footage(const std::string& path, std::string& error) {
    auto clip = std::make_unique<FootageClip>();
    // When opening fails the half-made clip is destroyed here and `error` holds the video's
    // message.
    return clip->Open(path, error) ? std::move(clip) : nullptr;
}

} // namespace kftest

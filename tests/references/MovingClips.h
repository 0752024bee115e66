// The two short moving clips the reference pictures are recorded from: the renderer's synthetic
// figure (with its alpha matte) and real footage of people walking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kftest {

constexpr int kClipFrames = 60;
constexpr double kHostStep = 1.0 / 30.0; // host seconds per frame

class MovingClip {
public:
    virtual ~MovingClip() = default;
    // Premultiplied RGBA8 of frame `index`, rows in GL order (bottom first); false when unreadable.
    virtual bool Frame(int index, std::vector<uint8_t>& rgba) = 0;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
};

// The synthetic figure at the given size.
std::unique_ptr<MovingClip> DemoFigure(uint32_t width, uint32_t height);
// The footage at its own size, one source frame per host frame; null (with `error`) when it cannot
// be opened.
std::unique_ptr<MovingClip> Footage(const std::string& path, std::string& error);

} // namespace kftest

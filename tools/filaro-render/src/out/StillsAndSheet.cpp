/*
 * Turns pixels read from GL into upright PNG pictures, along two paths that share the same flip
 * and reshaping. Stills are written one at a time as their frames arrive. The sheet's cells are
 * gathered by capture() at the chosen frame and held in memory until write() lays them out and
 * saves them, so write() has to come after it.
 */
#include "out/StillsAndSheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Failure.h"
#include "kfhost/Png.h"
#include "out/PngFile.h"
#include "out/ShownPicture.h"

namespace filaro {
namespace {

// A picture as GL read it (premultiplied, rows bottom-up), as players show it.
Image shown(std::vector<uint8_t> rgba, const RenderPlan& plan) {
    Image img;
    img.width = plan.size.width;
    img.height = plan.size.height;
    img.rgba = std::move(rgba);
    // Flipped before asShown(), whose clockwise turn counts rows from the top; on bottom-up rows a
    // quarter turn would go the other way.
    kfhost::flipRowsRGBA8(img.rgba.data(), img.width, img.height);
    return asShown(img, plan.shown);
}

} // namespace

std::string StillWriter::write(Frame& f) {
    if (!plan_.isStill(f.index))
        return "";
    // Stills are 8-bit pictures whatever the depth of the frames.
    Image img = shown(plan_.frameBits > 8 ? narrowToEightBits(f.pixels) : std::move(f.pixels), plan_);
    // Alpha is settled after the reshaping, so the stretch filters premultiplied colour and
    // transparent pixels do not bleed into the edges.
    if (plan_.stillsAlpha)
        unpremultiply(img.rgba); // PNG files hold straight colour
    else
        flattenOverBlack(img.rgba); // as the H.264 video shows it
    // Frame 42 becomes /frame_000042.png. Six digits is a minimum: the longest 64-bit value takes
    // 20 characters, which with the 11 fixed ones and the terminator fills the 32 bytes exactly.
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(f.index));
    const std::string e = writePngFile(plan_.stillsDir + name, img);
    if (e.empty())
        ++count_;
    return e;
}

// The debris parameters shape pieces torn where a person moves: with Scope "Full Frame" there are none.
void SweepSheet::explainSameCells() const {
    const std::string& name = plan_.sweep->name;
    const bool debris = name == "Debris" || name == "Collide" || name == "Ground" || name == "Material";
    const bool person = std::any_of(plan_.settings.begin(), plan_.settings.end(), [](const ParamSetting& s) {
        return s.name == "Scope" && s.label == "Person";
    });
    std::fprintf(stderr,
                 "filaro-render: every cell of the %s sweep is the same picture: %s changes nothing in frame "
                 "%lld with these settings%s\n",
                 name.c_str(), name.c_str(), static_cast<long long>(*plan_.sheetFrame),
                 debris && !person ? "; it shapes the debris, which needs --set Scope=Person" : "");
}

void SweepSheet::capture(int64_t frameIndex, RenderJobs& jobs) {
    if (!plan_.sweep || frameIndex != *plan_.sheetFrame)
        return;
    for (size_t c = 0; c < cells_.size(); ++c) {
        Job& job = jobs.sweepJob(c);
        // Read before the instance is released. Cell c belongs to label c of the sweep.
        cells_[c] = shown(kfhost::readPixelsRGBA8(job.fb), plan_);
        flattenOverBlack(cells_[c].rgba);
        job.instance->deinstantiate();
        job.active = false;
    }
}

std::string SweepSheet::write(int64_t framesDone) {
    if (!plan_.sweep)
        return "";
    // A first cell of zero width means that capture() never met the sheet frame. This is a warning
    // and not a failure.
    if (cells_.empty() || cells_[0].width == 0) {
        std::fprintf(stderr,
                     "filaro-render: the input ended at frame %lld, before the sheet frame %lld; no "
                     "contact sheet\n",
                     static_cast<long long>(framesDone), static_cast<long long>(*plan_.sheetFrame));
        return "";
    }
    if (std::all_of(cells_.begin(), cells_.end(),
                    [&](const Image& cell) { return cell.rgba == cells_[0].rgba; }))
        explainSameCells();
    const std::string title =
        "Kerv Filaro  " + plan_.sweep->name + " sweep  frame " + std::to_string(*plan_.sheetFrame);
    Image sheet = makeContactSheet(cells_, plan_.sweep->labels, plan_.sheetWidth, title);
    const std::string err = writePngFile(plan_.sheetPath, sheet);
    if (!err.empty())
        fail(kExitOutput, err);
    return "; sweep sheet " + plan_.sheetPath;
}

} // namespace filaro

/*
 * Draws an animated test picture from the time alone: a jointed figure walks, stops, dashes and
 * walks back before a wall and a tiled floor. figureX turns the time into a position; render
 * derives speed and pose from it, then for every pixel colours the background, measures the
 * distance to the body parts and blends the two. Nothing is carried from frame to frame, so frames
 * can be rendered in any order and the same inputs repeat the same picture.
 */
#include "DemoClip.h"

#include <algorithm>
#include <cmath>

namespace filaro {
namespace {

struct V2 {
    double x, y;
};
V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
V2 operator*(V2 a, double s) {
    return {a.x * s, a.y * s};
}
double dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
double len(V2 a) {
    return std::sqrt(dot(a, a));
}

double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}
// Rises from 0 at e0 to 1 at e1 with a flat slope at both ends; e0 and e1 must differ.
double smooth(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Distance from p to the segment a-b minus radius r (a capsule).
double capsule(V2 p, V2 a, V2 b, double r) {
    V2 pa = p - a, ba = b - a;
    // h is how far along the segment the point nearest to p lies, clamped to the two ends. The
    // tiny lower bound avoids dividing by zero when a and b coincide.
    double h = clamp01(dot(pa, ba) / std::max(1e-12, dot(ba, ba)));
    return len(pa - ba * h) - r;
}

// Integer hash to 0..1.
double hash2(int x, int y) {
    // Unsigned arithmetic, so overflow wraps in a defined way and negative cell numbers work too.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double valueNoise(double x, double y) {
    // floor, not a plain cast, keeps fx and fy in 0..1 for negative coordinates too. Neighbouring
    // cells share their corner values, so the noise has no seams.
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    double fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

// Timeline of one period: walk in, stop, dash, stop, walk back.
struct Key {
    // Seconds into the period, and the position as a fraction of the picture's width.
    double t, x;
};
// Times must rise strictly, since figureX divides by their differences. The first and last x are
// equal so that the loop closes without a jump.
constexpr Key kKeys[] = {{0.0, 0.20}, {1.5, 0.46}, {2.4, 0.46}, {2.9, 0.74}, {4.2, 0.74}, {6.0, 0.20}};

} // namespace

double DemoClip::figureX(double seconds) {
    // Times before 0 are held at the start; the speed estimate in render asks for one when seconds
    // is 0.
    double t = std::fmod(std::max(0.0, seconds), kPeriod);
    for (size_t i = 0; i + 1 < sizeof kKeys / sizeof kKeys[0]; ++i) {
        if (t <= kKeys[i + 1].t) {
            // At t = 2.65, halfway through the dash from 2.4 to 2.9, u is 0.5 and the position is
            // 0.60.
            double u = (t - kKeys[i].t) / (kKeys[i + 1].t - kKeys[i].t);
            u = u * u * (3 - 2 * u); // starts and stops smoothly
            return mix(kKeys[i].x, kKeys[i + 1].x, u);
        }
    }
    return kKeys[0].x;
}

bool DemoClip::figureMoving(double seconds) {
    // Compares positions 0.04 s apart, so the slow first and last moments of a walk can still
    // count as standing.
    return std::fabs(figureX(seconds + 0.02) - figureX(seconds - 0.02)) > 1e-4;
}

void DemoClip::render(double seconds, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) const {
    rgba.resize(size_t(width) * height * 4);
    const double aspect = double(width) / double(height);
    const double px = 1.0 / double(height); // one pixel in picture-height units

    // Figure pose (units: picture height; origin bottom-left; x scaled by height so shapes stay round).
    const double fx = figureX(seconds) * aspect;
    // Widths per second from a central difference, turned into picture heights per second by the
    // aspect ratio, the unit used for the pose.
    const double speed = (figureX(seconds + 0.02) - figureX(seconds - 0.02)) / 0.04 * aspect;
    const bool moving = std::fabs(speed) > 1e-3;
    const double stride = moving ? std::sin(seconds * 9.0) : 0.0;
    // Full swing is reached at a speed of about 0.45 heights per second; slower movement takes
    // smaller steps.
    const double swing = std::min(1.0, std::fabs(speed) * 2.2);
    // At 16:9 the dash peaks near 1.49 heights per second, a lean of about 0.119, just inside the
    // limit.
    const double lean = std::clamp(speed * 0.08, -0.12, 0.12);
    const double bob = moving ? 0.012 * std::fabs(std::cos(seconds * 9.0)) : 0.004 * std::sin(seconds * 2.5);
    const double floorY = 0.16;
    const V2 hip{fx, floorY + 0.25 + bob};
    const V2 neck{fx + lean, hip.y + 0.20};
    const V2 head{neck.x + lean * 0.3, neck.y + 0.075};
    // Left and right limbs get these angles with opposite signs, and each arm swings against the
    // leg on its own side.
    const double legA = 0.45 * swing * stride, armA = 0.6 * swing * stride;
    // Angle 0 hangs straight down and positive angles turn to the right.
    auto limb = [](V2 from, double angle, double length) {
        return V2{from.x + std::sin(angle) * length, from.y - std::cos(angle) * length};
    };
    // Three-quarter view: the far limbs sit left of the body, the near ones right, both visible.
    const V2 hipL{hip.x - 0.022, hip.y}, hipR{hip.x + 0.022, hip.y};
    const double spread = 0.06; // legs slightly apart when standing
    const V2 kneeL = limb(hipL, legA - spread, 0.13), kneeR = limb(hipR, -legA + spread, 0.13);
    // The extra term turns the shin to the left of the thigh's direction by an amount that grows
    // with the swing, which bends the knee.
    const V2 footL = limb(kneeL, legA - spread - 0.3 * std::fabs(legA), 0.12);
    const V2 footR = limb(kneeR, -legA + spread - 0.3 * std::fabs(legA), 0.12);
    const V2 shoulderL{neck.x - 0.068, neck.y - 0.025}, shoulderR{neck.x + 0.068, neck.y - 0.025};
    const V2 elbowL = limb(shoulderL, -armA - 0.18, 0.10), elbowR = limb(shoulderR, armA + 0.18, 0.10);
    const V2 handL = limb(elbowL, -armA * 0.6 - 0.05 + 0.25 * swing, 0.09);
    const V2 handR = limb(elbowR, armA * 0.6 + 0.05 + 0.25 * swing, 0.09);

    const float bgA = std::clamp(backgroundAlpha, 0.0f, 1.0f);
    for (uint32_t row = 0; row < height; ++row) {
        // Rows are stored top first while the pose counts up from the bottom, so row 0 gets a y
        // close to 1.
        const double y = 1.0 - (row + 0.5) / double(height); // up from the bottom
        for (uint32_t col = 0; col < width; ++col) {
            // Divided by the height, not the width: x runs from 0 to the aspect ratio, in the same
            // unit as the pose.
            const double x = (col + 0.5) / double(height);
            const V2 p{x, y};
            // Background: a wall with soft blotches and vertical panels, and a tiled floor.
            double r, g, b;
            if (y > floorY) {
                // Coarse and fine noise with weights that add up to 1, so n stays within 0..1.
                const double n = valueNoise(x * 6.0, y * 6.0) * 0.6 + valueNoise(x * 23.0, y * 23.0) * 0.4;
                const double panel = 0.5 + 0.5 * std::cos(x * 6.2831853 * 3.0);
                const double sky = (y - floorY) / (1.0 - floorY);
                r = 0.16 + 0.18 * n + 0.05 * panel + 0.10 * sky;
                g = 0.20 + 0.16 * n + 0.03 * panel + 0.06 * sky;
                b = 0.30 + 0.20 * n + 0.08 * sky;
            } else {
                const double depth = (floorY - y) / floorY; // 0 at the horizon, 1 at the bottom
                // Tiles widen towards the viewer, from 0.25 / 5 = 0.05 at the horizon to 0.25 at
                // the bottom. The 0.08 keeps ty finite at the horizon, where it is 20.
                const double tx = (x - aspect * 0.5) / (0.25 + depth) * 5.0, ty = 1.6 / (0.08 + depth);
                // tx is negative left of the centre; truncating instead of floor would merge the
                // two middle tiles into one of double width.
                const bool checker =
                    ((static_cast<int>(std::floor(tx)) + static_cast<int>(std::floor(ty))) & 1) != 0;
                const double grain = valueNoise(x * 40.0, y * 40.0);
                const double base = checker ? 0.42 : 0.30;
                r = base + 0.08 * grain + 0.05;
                g = base * 0.85 + 0.06 * grain;
                b = base * 0.7 + 0.04 * grain;
            }
            // Floor shadow under the figure.
            const double sh =
                std::exp(-std::pow((x - fx) / 0.09, 2.0) - std::pow((y - floorY + 0.005) / 0.012, 2.0));
            // Darkens by at most half, and before the figure is blended in, so the shadow never
            // falls on the feet.
            r *= 1.0 - 0.5 * sh;
            g *= 1.0 - 0.5 * sh;
            b *= 1.0 - 0.5 * sh;

            // Figure: signed distances of its parts; coloured by part.
            const double dHead = len(p - head) - 0.05;
            const double dTorso = capsule(p, hip, neck, 0.055);
            const double dArms =
                std::min(std::min(capsule(p, shoulderL, elbowL, 0.022), capsule(p, elbowL, handL, 0.019)),
                         std::min(capsule(p, shoulderR, elbowR, 0.022), capsule(p, elbowR, handR, 0.019)));
            const double dLegs =
                std::min(std::min(capsule(p, hipL, kneeL, 0.03), capsule(p, kneeL, footL, 0.026)),
                         std::min(capsule(p, hipR, kneeR, 0.03), capsule(p, kneeR, footR, 0.026)));
            // The smallest distance is that of the whole figure's outline, negative inside.
            const double d = std::min(std::min(dHead, dTorso), std::min(dArms, dLegs));
            // The edge fades over two pixels, one on each side of the outline; exactly on it,
            // cover is 0.5.
            double cover = 1.0 - smooth(-px, px, d);
            double fr = 0, fg = 0, fb = 0;
            if (cover > 0) {
                // The part with the smallest distance gives the colour. Where two are equal the
                // earlier test wins, in the order head, torso, arms, legs.
                if (dHead <= std::min(std::min(dTorso, dArms), dLegs)) {
                    fr = 0.93;
                    fg = 0.76;
                    fb = 0.62;
                } else if (dTorso <= std::min(dArms, dLegs)) {
                    // Measured from the hip, so the stripes ride along with the body's bobbing
                    // instead of sliding over it.
                    const double stripe = 0.5 + 0.5 * std::sin((p.y - hip.y) * 160.0);
                    fr = 0.95;
                    fg = 0.35 + 0.25 * stripe;
                    fb = 0.12;
                } else if (dArms <= dLegs) {
                    fr = 0.93;
                    fg = 0.76;
                    fb = 0.62;
                } else {
                    fr = 0.15;
                    fg = 0.30;
                    fb = 0.75;
                }
                const double shade = 0.75 + 0.25 * clamp01((p.x - fx + 0.06) / 0.12); // light from the right
                fr *= shade;
                fg *= shade;
                fb *= shade;
            }
            // Premultiplied: figure over a background of coverage bgA.
            const double a = cover + bgA * (1.0 - cover);
            // Colours are already multiplied by their coverage: an edge pixel with cover 0.5 over
            // a fully transparent background keeps half of fr and an alpha of 0.5.
            const double cr = fr * cover + r * bgA * (1.0 - cover);
            const double cg = fg * cover + g * bgA * (1.0 - cover);
            const double cb = fb * cover + b * bgA * (1.0 - cover);
            uint8_t* o = &rgba[(size_t(row) * width + col) * 4];
            // Clamped before scaling so the value fits a byte; rounding sends 0.5 to 128 where a
            // plain cast would give 127.
            o[0] = static_cast<uint8_t>(std::lround(clamp01(cr) * 255.0));
            o[1] = static_cast<uint8_t>(std::lround(clamp01(cg) * 255.0));
            o[2] = static_cast<uint8_t>(std::lround(clamp01(cb) * 255.0));
            o[3] = static_cast<uint8_t>(std::lround(clamp01(a) * 255.0));
        }
    }
}

} // namespace filaro

/*
 * Draws a synthetic clip of a figure walking through a room, and its sound, from the time asked
 * for and not from earlier calls, so frames can be requested in any order. figureX() sets the
 * path, poseAt() derives the joints from its position and speed, and render() lays the figure,
 * built from signed distances, over a procedural background pixel by pixel. The drawing measures
 * lengths in picture heights with y upward, while figureX() answers in picture widths.
 */
#include "pictures-in/DemoClip.h"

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
double smooth(double e0, double e1, double x) {
    // Eases from 0 at e0 to 1 at e1 with no slope at either end; e0 and e1 must differ.
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Distance from p to the segment a-b minus radius r (a capsule).
double capsule(V2 p, V2 a, V2 b, double r) {
    V2 pa = p - a, ba = b - a;
    // h is how far along the segment the nearest point lies; clamping it rounds the ends, and the
    // tiny floor covers a segment of no length. With a (0, 0), b (1, 0), r 0.1 and p (2, 0), h is
    // 1 and the result 0.9; inside the shape it is negative.
    double h = clamp01(dot(pa, ba) / std::max(1e-12, dot(ba, ba)));
    return len(pa - ba * h) - r;
}

// Integer hash to 0..1.
double hash2(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double valueNoise(double x, double y) {
    // floor and not truncation, so cells stay one unit wide across zero. The eased fractions below
    // hide the cell borders.
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    double fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

// Timeline of one period: walk in, stop, dash, stop, walk back.
struct Key {
    double t, x;
};
// Times must ascend, since figureX() divides by their differences. Equal neighbouring x values are
// the stops, and the first and last x match so that the loop has no jump.
constexpr Key kKeys[] = {{0.0, 0.20}, {1.5, 0.46}, {2.4, 0.46}, {2.9, 0.74}, {4.2, 0.74}, {6.0, 0.20}};

// A kick drum struck `age` seconds ago: a falling pitch under a quick decay.
double kick(double age) {
    // Phase in cycles: the integral of the pitch 50 + 100 * exp(-40 * age), because the pitch
    // changes while it sounds. It is 0 at age 0, so the wave starts from zero.
    const double phase = 50.0 * age + 100.0 * (1.0 - std::exp(-40.0 * age)) / 40.0; // 150 Hz down to 50
    return 0.7 * std::exp(-12.0 * age) * std::sin(2 * M_PI * phase);
}

} // namespace

double DemoClip::figureX(double seconds) {
    // Negative times count as 0. At 0.75 s, u is 0.5 and the answer 0.33, halfway from 0.20 to
    // 0.46.
    double t = std::fmod(std::max(0.0, seconds), kPeriod);
    for (size_t i = 0; i + 1 < sizeof kKeys / sizeof kKeys[0]; ++i) {
        if (t <= kKeys[i + 1].t) {
            double u = (t - kKeys[i].t) / (kKeys[i + 1].t - kKeys[i].t);
            u = u * u * (3 - 2 * u); // starts and stops smoothly
            return mix(kKeys[i].x, kKeys[i + 1].x, u);
        }
    }
    return kKeys[0].x;
}

void DemoClip::sound(int64_t first, size_t count, int sampleRate, float* to) {
    const double beat = 60.0 / kSoundBpm;
    for (size_t i = 0; i < count; ++i) {
        // Time comes from the absolute sample number, so consecutive blocks join without a seam.
        const int64_t n = first + int64_t(i);
        const double t = double(n) / sampleRate;
        const double chord = 0.06 * (std::sin(2 * M_PI * 110.0 * t) + std::sin(2 * M_PI * 164.8 * t));
        const double v = kick(std::fmod(t, beat)) + chord;
        to[i] = float(std::clamp(v, -1.0, 1.0));
    }
}

bool DemoClip::figureMoving(double seconds) {
    // Compares positions 0.04 s apart, so moving means faster than about 0.0025 picture widths a
    // second.
    return std::fabs(figureX(seconds + 0.02) - figureX(seconds - 0.02)) > 1e-4;
}

namespace {

// Premultiplied RGB and coverage, 0..1.
struct Colour {
    double r = 0, g = 0, b = 0;
};

// The figure at one moment (units: picture height; origin bottom-left; x scaled by height so shapes stay
// round). Three-quarter view: the far limbs sit left of the body, the near ones right, both visible.
struct Pose {
    double x = 0; // the body's centre
    V2 hip, neck, head, hipL, hipR, kneeL, kneeR, footL, footR;
    V2 shoulderL, shoulderR, elbowL, elbowR, handL, handR;
};

constexpr double kFloorY = 0.16;

Pose poseAt(double seconds, double aspect) {
    Pose f;
    f.x = DemoClip::figureX(seconds) * aspect;
    const double speed =
        (DemoClip::figureX(seconds + 0.02) - DemoClip::figureX(seconds - 0.02)) / 0.04 * aspect;
    const bool moving = std::fabs(speed) > 1e-3;
    const double stride = moving ? std::sin(seconds * 9.0) : 0.0;
    // Limb swing grows with speed and is full from about 0.45 picture heights a second.
    const double swing = std::min(1.0, std::fabs(speed) * 2.2);
    const double lean = std::clamp(speed * 0.08, -0.12, 0.12);
    // Walking, the body is highest when the legs pass each other, where the sine is 0 and the
    // cosine 1 or -1; standing, it rises and sinks slowly.
    const double bob = moving ? 0.012 * std::fabs(std::cos(seconds * 9.0)) : 0.004 * std::sin(seconds * 2.5);
    f.hip = V2{f.x, kFloorY + 0.25 + bob};
    f.neck = V2{f.x + lean, f.hip.y + 0.20};
    f.head = V2{f.neck.x + lean * 0.3, f.neck.y + 0.075};
    const double legA = 0.45 * swing * stride, armA = 0.6 * swing * stride;
    auto limb = [](V2 from, double angle, double length) {
        return V2{from.x + std::sin(angle) * length, from.y - std::cos(angle) * length};
    };
    f.hipL = V2{f.hip.x - 0.022, f.hip.y}, f.hipR = V2{f.hip.x + 0.022, f.hip.y};
    const double spread = 0.06; // legs slightly apart when standing
    // Thigh 0.13 and shin 0.12 add up to the hip's height of 0.25 over the floor. Left and right
    // swing oppositely, and each arm opposes the leg on its side.
    f.kneeL = limb(f.hipL, legA - spread, 0.13), f.kneeR = limb(f.hipR, -legA + spread, 0.13);
    f.footL = limb(f.kneeL, legA - spread - 0.3 * std::fabs(legA), 0.12);
    f.footR = limb(f.kneeR, -legA + spread - 0.3 * std::fabs(legA), 0.12);
    f.shoulderL = V2{f.neck.x - 0.068, f.neck.y - 0.025},
    f.shoulderR = V2{f.neck.x + 0.068, f.neck.y - 0.025};
    f.elbowL = limb(f.shoulderL, -armA - 0.18, 0.10), f.elbowR = limb(f.shoulderR, armA + 0.18, 0.10);
    f.handL = limb(f.elbowL, -armA * 0.6 - 0.05 + 0.25 * swing, 0.09);
    f.handR = limb(f.elbowR, armA * 0.6 + 0.05 + 0.25 * swing, 0.09);
    return f;
}

// A wall with soft blotches and vertical panels over a tiled floor, with the figure's shadow on it.
Colour backgroundAt(double x, double y, double aspect, double figureX) {
    Colour c;
    if (y > kFloorY) {
        const double n = valueNoise(x * 6.0, y * 6.0) * 0.6 + valueNoise(x * 23.0, y * 23.0) * 0.4;
        const double panel = 0.5 + 0.5 * std::cos(x * 6.2831853 * 3.0);
        const double sky = (y - kFloorY) / (1.0 - kFloorY);
        c.r = 0.16 + 0.18 * n + 0.05 * panel + 0.10 * sky;
        c.g = 0.20 + 0.16 * n + 0.03 * panel + 0.06 * sky;
        c.b = 0.30 + 0.20 * n + 0.08 * sky;
    } else {
        const double depth = (kFloorY - y) / kFloorY; // 0 at the horizon, 1 at the bottom
        // Perspective: a tile is 0.05 wide at the horizon and 0.25 at the bottom. The added
        // constants keep both divisors above zero at the horizon.
        const double tx = (x - aspect * 0.5) / (0.25 + depth) * 5.0, ty = 1.6 / (0.08 + depth);
        // floor and the low bit keep the pattern alternating left of the centre, where tx is
        // negative.
        const bool checker = ((static_cast<int>(std::floor(tx)) + static_cast<int>(std::floor(ty))) & 1) != 0;
        const double grain = valueNoise(x * 40.0, y * 40.0);
        const double base = checker ? 0.42 : 0.30;
        c.r = base + 0.08 * grain + 0.05;
        c.g = base * 0.85 + 0.06 * grain;
        c.b = base * 0.7 + 0.04 * grain;
    }
    // figureX here is the pose's x in picture heights. At its darkest the shadow takes away half
    // the light.
    const double sh =
        std::exp(-std::pow((x - figureX) / 0.09, 2.0) - std::pow((y - kFloorY + 0.005) / 0.012, 2.0));
    c.r *= 1.0 - 0.5 * sh;
    c.g *= 1.0 - 0.5 * sh;
    c.b *= 1.0 - 0.5 * sh;
    return c;
}

// The figure's colour at p (straight) and its coverage there, from the signed distances of its parts; `px`
// is one pixel.
Colour figureAt(V2 p, const Pose& f, double px, double& cover) {
    const double dHead = len(p - f.head) - 0.05;
    const double dTorso = capsule(p, f.hip, f.neck, 0.055);
    const double dArms =
        std::min(std::min(capsule(p, f.shoulderL, f.elbowL, 0.022), capsule(p, f.elbowL, f.handL, 0.019)),
                 std::min(capsule(p, f.shoulderR, f.elbowR, 0.022), capsule(p, f.elbowR, f.handR, 0.019)));
    const double dLegs =
        std::min(std::min(capsule(p, f.hipL, f.kneeL, 0.03), capsule(p, f.kneeL, f.footL, 0.026)),
                 std::min(capsule(p, f.hipR, f.kneeR, 0.03), capsule(p, f.kneeR, f.footR, 0.026)));
    const double d = std::min(std::min(dHead, dTorso), std::min(dArms, dLegs));
    // Half covered exactly on the outline, easing over one pixel to each side.
    cover = 1.0 - smooth(-px, px, d);
    Colour c;
    if (cover <= 0)
        return c;
    const Colour skin{0.93, 0.76, 0.62};
    // The part with the smallest distance gives the colour; ties go to the head, then the torso,
    // then the arms.
    if (dHead <= std::min(std::min(dTorso, dArms), dLegs)) {
        c = skin;
    } else if (dTorso <= std::min(dArms, dLegs)) {
        const double stripe = 0.5 + 0.5 * std::sin((p.y - f.hip.y) * 160.0);
        c = Colour{0.95, 0.35 + 0.25 * stripe, 0.12};
    } else if (dArms <= dLegs) {
        c = skin;
    } else {
        c = Colour{0.15, 0.30, 0.75};
    }
    const double shade = 0.75 + 0.25 * clamp01((p.x - f.x + 0.06) / 0.12); // light from the right
    c.r *= shade;
    c.g *= shade;
    c.b *= shade;
    return c;
}

uint8_t toByte(double v) {
    // Clamped before the cast so that values outside 0..1 cannot wrap; 0.5 gives 128.
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

} // namespace

void DemoClip::render(double seconds, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) const {
    rgba.resize(size_t(width) * height * 4);
    const double aspect = double(width) / double(height);
    const double px = 1.0 / double(height); // one pixel in picture-height units
    const Pose pose = poseAt(seconds, aspect);
    const float bgA = std::clamp(backgroundAlpha, 0.0f, 1.0f);
    for (uint32_t row = 0; row < height; ++row) {
        // Row 0 is the top. Both axes are divided by the height, so x runs from 0 to aspect and
        // circles stay round.
        const double y = 1.0 - (row + 0.5) / double(height); // up from the bottom
        for (uint32_t col = 0; col < width; ++col) {
            const double x = (col + 0.5) / double(height);
            const Colour back = backgroundAt(x, y, aspect, pose.x);
            double cover = 0;
            const Colour fig = figureAt(V2{x, y}, pose, px, cover);
            // Premultiplied: figure over a background of coverage bgA.
            uint8_t* o = &rgba[(size_t(row) * width + col) * 4];
            // With cover 0.5 and bgA 0.5 the background keeps a weight of 0.25, so alpha is 0.75
            // and is stored as 191.
            o[0] = toByte(fig.r * cover + back.r * bgA * (1.0 - cover));
            o[1] = toByte(fig.g * cover + back.g * bgA * (1.0 - cover));
            o[2] = toByte(fig.b * cover + back.b * bgA * (1.0 - cover));
            o[3] = toByte(cover + bgA * (1.0 - cover));
        }
    }
}

} // namespace filaro

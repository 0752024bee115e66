// Bins the pieces by screen tile (follows the reach above): one texel per tile of the render pass's
// viewport, bit i of the words x, y, z (piece i mod 32 of word i div 32) set where piece i can
// change a pixel of the tile. The test must never drop a piece that draws, or pieces would be cut
// at tile edges; a piece it keeps without need only costs the render pass a reach test.
out uvec4 bins;

uniform float tileSize;
uniform vec2 outputSize; // the render pass's viewport in pixels
uniform float mFlutW, mQuant;
uniform int mShape;

// A piece near the floor darkens the bottom strip (uv.y < 0.08) with the weight
//   w = 0.5 * exp(-E),  E = (dx^2 + (5 dy)^2) / D + 12 max(h, 0),  D = max(2 sz0^2, 1e-6)
// where (dx, dy) runs from (cp.x, 0.03) to the pixel and h is its height over the floor line. The
// shadow is a maximum over pieces, and a maximum changed by less than w moves every output channel
// by less than w (it adds w at most to the alpha of the layer behind the effect, and nothing else).
// A piece is binned for its shadow while its least E over the tile is at most ln(0.5 / SHADOW_KEEP):
// a piece left out changes no channel by as much as 1/65536, a 256th of one 8-bit step.
const float SHADOW_KEEP = 1.0 / 65536.0;
const float SHADOW_REACH = log(0.5 / SHADOW_KEEP);

// How far p lies outside [lo, hi], per axis.
float outside(float p, float lo, float hi) { return p - clamp(p, lo, hi); }
vec2 outside(vec2 p, vec2 lo, vec2 hi) { return p - clamp(p, lo, hi); }

bool shadowReaches(Reach r, float height, vec2 lo, vec2 hi) {
    if (height >= 0.2 || lo.y >= 0.08)
        return false;
    float dx = outside(r.cp.x, lo.x * aspect, hi.x * aspect);
    float dy = outside(0.03, lo.y, hi.y) * 5.0;
    float least = (dx * dx + dy * dy) / max(r.sz0 * r.sz0 * 2.0, 1e-6) + 12.0 * max(height, 0.0);
    return least <= SHADOW_REACH;
}

// How far the render pass may move a piece's drawing from cp: flutter sways it sideways, and pixel
// snapping puts it at the centre of a cell as large as the piece (or 0.004) that holds cp.
float driftOf(Reach r, float biggest) {
    float flutter = abs(mFlutA) / max(mFlutW, 1e-3) * r.persp;
    return flutter + (mQuant > 0.5 ? max(biggest, 0.004) * 0.7072 : 0.0);
}

// Whether the box [lo, hi] meets the rectangle that spans [a0, a1] along the unit vector e from c and
// [-w, w] across it: two rectangles meet unless one of their four edge directions separates them.
bool boxMeetsBand(vec2 lo, vec2 hi, vec2 c, vec2 e, float a0, float a1, float w) {
    vec2 n = vec2(-e.y, e.x);
    vec2 mid = c + e * (a0 + a1) * 0.5;
    vec2 extent = abs(e) * (a1 - a0) * 0.5 + abs(n) * w;
    if (any(greaterThan(mid - extent, hi)) || any(lessThan(mid + extent, lo)))
        return false;
    vec2 boxMid = (lo + hi) * 0.5, boxHalf = (hi - lo) * 0.5;
    return abs(dot(boxMid - mid, e)) <= (a1 - a0) * 0.5 + dot(boxHalf, abs(e)) &&
           abs(dot(boxMid - mid, n)) <= w + dot(boxHalf, abs(n));
}

// A spark draws, in q = (along e, across e) / sz with e its direction of motion (up when still),
//   m = exp(-6 q.y^2) * smoothstep(-1, -0.2, clamp(q.x / len, -1, 0.3)) * (1 - smoothstep(0, 0.3, q.x / len))
// times a twinkle of at most 1 (mTwinkle lies in [0, 1]): zero where q.x <= -len or q.x >= 0.3 len, and
// below 0.0005 where |q.y| >= 1.13 (exp(-7.66) = 0.00047). Fading turns m into
// mix(m, min(m, blob) + 0.35 blob, endB) (1 - 0.85 endB) <= m + 0.35 blob, with
// 0.35 blob = 0.2975 exp(-1.6 |lf|^2) below 0.0005 where |lf| >= 2, and |lf| >= |dp| / sz. Depth, fade-in
// and blur dimming only scale m down. So a pixel outside both the band and the disc of 2 sz around the
// piece ends with a coverage of at most 0.001, which the render pass skips. Bounds for any life:
// sz <= sz0 (1 + mExpand) 1.35 and len sz <= that times (1 + 14 mStretch spd) plus half a frame of travel.
bool sparkMeets(Reach r, vec2 lo, vec2 hi) {
    float biggest = r.sz0 * (1.0 + max(mExpand, 0.0)) * 1.35;
    float lenSz = biggest * (1.0 + 14.0 * mStretch * r.spd) + r.spd * lastDt * 0.5;
    float drift = driftOf(r, biggest);
    float across = 1.13 * biggest + drift;
    vec2 gap = outside(r.cp, lo, hi);
    float blob = 2.0 * biggest + drift;
    if (dot(gap, gap) <= blob * blob)
        return true;
    // Near the speed where the direction falls back to up, the two programs may round it either way.
    if (r.spd < 2e-4)
        return dot(gap, gap) <= (lenSz + across) * (lenSz + across);
    return boxMeetsBand(lo, hi, r.cp, r.vP / r.spd, -lenSz - drift, 0.3 * lenSz + drift, across);
}

void main() {
    // The tile's pixels widened by one pixel on every side, in uv: rounding in the two programs, or a
    // pixel centre that lands in the next tile, stays inside the margin.
    vec2 corner = floor(gl_FragCoord.xy) * tileSize;
    vec2 lo = (corner - 1.0) / outputSize;
    vec2 hi = (corner + tileSize + 1.0) / outputSize;
    vec2 loP = vec2(lo.x * aspect, lo.y), hiP = vec2(hi.x * aspect, hi.y);
    uint words[3] = uint[3](0u, 0u, 0u);
    for (int i = 0; i < 96; ++i) {
        ivec2 texel = ivec2(i, 0);
        float life = texelFetch(s1Tex, texel, 0).x;
        if (life <= 0.0) // dead: no reach, and no shadow below a life of 0.001
            continue;
        vec4 s0 = texelFetch(s0Tex, texel, 0);
        Reach r = reachOf(s0, texelFetch(s2Tex, texel, 0), texelFetch(s3Tex, texel, 0));
        vec2 gap = outside(r.cp, loP, hiP);
        bool draws = dot(gap, gap) <= r.ext * r.ext && (mShape != 6 || sparkMeets(r, loP, hiP));
        bool touches = draws || (life >= 0.001 && shadowReaches(r, s0.y - 0.03, lo, hi));
        if (touches)
            words[i / 32] |= 1u << uint(i % 32);
    }
    bins = uvec4(words[0], words[1], words[2], 0u);
}

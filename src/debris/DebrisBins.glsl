// Bins the pieces by screen tile (follows the reach above): one texel per tile of the render pass's
// viewport, bit i of the words x, y, z (piece i mod 32 of word i div 32) set where piece i can
// change a pixel of the tile. The test must never drop a piece that draws, or pieces would be cut
// at tile edges; a piece it keeps without need only costs the render pass a reach test.
out uvec4 bins;

uniform float tileSize;
uniform vec2 outputSize; // the render pass's viewport in pixels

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
        bool touches = dot(gap, gap) <= r.ext * r.ext || (life >= 0.001 && shadowReaches(r, s0.y - 0.03, lo, hi));
        if (touches)
            words[i / 32] |= 1u << uint(i % 32);
    }
    bins = uvec4(words[0], words[1], words[2], 0u);
}

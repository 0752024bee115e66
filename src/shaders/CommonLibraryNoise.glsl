
// Hashes without trigonometry: sin-based hashes differ between drivers, these give the same
// values everywhere. Every component lies in [0, 1).

float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// Value noise in [0, 1] inside the lattice cell whose corners are lo (below left) and hi (above
// right), at fraction f across it: hash21 at the corners, blended with a smooth (C1) weight.
float fxValueNoise(vec2 lo, vec2 hi, vec2 f)
{
    vec2 u = f * f * (3.0 - 2.0 * f);
    float below = mix(hash21(lo), hash21(vec2(hi.x, lo.y)), u.x);
    float above = mix(hash21(vec2(lo.x, hi.y)), hash21(hi), u.x);
    return mix(below, above, u.y);
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    return fxValueNoise(i, i + 1.0, fract(p));
}

// Lattice points taken modulo 65536 into -32768 .. 32767: exact for whole numbers below 2^24, and
// no change to any point within 32767 cells of the origin.
vec4 fxWrapLattice(vec4 points) { return points - 65536.0 * floor(points / 65536.0 + 0.5); }

// vnoise at p + cell, for a whole-cell offset too large to add to p without losing its fraction.
// Its lattice repeats every 65536 cells, so a caller keeps the offset below that, exact in a
// float however far the noise has moved; near the origin it is vnoise's own lattice.
float vnoise(vec2 p, vec2 cell)
{
    vec2 i = floor(p) + cell;
    vec4 corners = fxWrapLattice(vec4(i, i + 1.0));
    return fxValueNoise(corners.xy, corners.zw, fract(p));
}

// 3-D simplex noise in its first published Ashima form (falloff 0.6, scale 42, permutation
// (34x + 1)x mod 289). Later revisions change all three and so every value: looks tuned on this
// field depend on keeping them.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289(((x * 34.0) + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);

    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                   + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients: 7 x 7 points mapped onto an octahedron.
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 g0 = vec3(a0.xy, h.x);
    vec3 g1 = vec3(a0.zw, h.y);
    vec3 g2 = vec3(a1.xy, h.z);
    vec3 g3 = vec3(a1.zw, h.w);
    vec4 norm = _tis(vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3)));
    g0 *= norm.x;
    g1 *= norm.y;
    g2 *= norm.z;
    g3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// Five octaves of value noise, each turned and shifted so their lattices do not line up. When
// `moved`, octave k is sampled moved by move[k]: a fraction (xy) and whole lattice cells (zw), for
// a move too large to add to p without losing its fraction (see vnoise with cells).
float fxFbm2(vec2 p, bool moved, vec4 move[5])
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * (moved ? vnoise(p + move[octave].xy, move[octave].zw) : vnoise(p));
        p = (rot2(0.5) * p) * 2.03 + 11.7;
        amplitude *= 0.5;
    }
    return sum / 0.96875;
}

const vec4 fxUnmoved[5] = vec4[5](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));

float fbm2(vec2 p) { return fxFbm2(p, false, fxUnmoved); }

float fbm3(vec3 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        amplitude *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

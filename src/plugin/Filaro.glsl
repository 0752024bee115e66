// Kerv Filaro: thin, glowing, dashed light strands over a dimmed, desaturated copy of the input.
// The strands are iso-lines of a slowly moving simplex-noise field and show where the picture moved.

// ---- Tavo helpers ----
// Shared by the effects of the Tavo family. uv and p are 0 to 1 over the picture; r is in pixels.

#define TAVO_COORDS vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution;
#define TAVO_INPUT vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = fxStraight(s4); float L = luma(s);
#define SETUP TAVO_COORDS TAVO_INPUT

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float tick(float r) { return floor(time * r); }

// Signed per-pixel grain whose pattern changes with time.
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec3 p = clamp(abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return c.z * mix(vec3(1.0), p, c.y);
}

vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel gradient magnitude of the input's luma, on a stencil r pixels wide.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y)), tc = LU(uv + vec2(0.0, o.y)), tr = LU(uv + o);
    float ml = LU(uv - vec2(o.x, 0.0)), mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv - o), bc = LU(uv - vec2(0.0, o.y)), br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Ring blur: the centre and eight directions at r and r/2 pixels.
vec3 blurR(vec2 uv, float r)
{
    vec3 sum = 2.0 * S(uv);
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.785398 + 0.39;
        vec2 dir = vec2(cos(angle), sin(angle)) / resolution;
        sum += S(uv + dir * r) + 1.5 * S(uv + dir * r * 0.5);
    }
    return sum / 22.0;
}

// Cellular noise: distances to the nearest and second-nearest feature points.
vec2 vor(vec2 q)
{
    vec2 cell = floor(q);
    vec2 nearest = vec2(9.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 id = cell + vec2(x, y);
            float dist = length(q - (id + hash22(id)));
            if (dist < nearest.x)
                nearest = vec2(dist, nearest.x);
            else if (dist < nearest.y)
                nearest.y = dist;
        }
    }
    return nearest;
}

// Final compositing over `o`, the input sample at uv: the optional relief, the blend over the
// untouched input, the output guard.
void finishOver(vec4 o, vec3 col, float alpha, vec2 uv)
{
    vec3 relit = clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
    vec3 colour = mix(fxStraight(o), relit, Mix);
    float coverage = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    fragColor = safePM(vec4(colour * coverage, coverage));
}

void finish(vec3 col, float alpha, vec2 uv) { finishOver(srcPM(uv), col, alpha, uv); }

// ---- end Tavo helpers ----

// The look's time (seconds × Speed) reduced below one period of its motion, and the dash-noise
// lattice cells the reduction took away: both come from the effect class, in double precision.
uniform float lookTime;
uniform vec2 lookDashCells;

// Cyan, orange, white, blue; every other index is coral red.
vec3 strandColour(int index)
{
    if (index == 0)
        return vec3(0.2, 0.9, 1.0);
    if (index == 1)
        return vec3(1.0, 0.55, 0.15);
    if (index == 2)
        return vec3(1.0);
    if (index == 3)
        return vec3(0.25, 0.45, 1.0);
    return vec3(1.0, 0.25, 0.3);
}

void main()
{
    SETUP
    float t = lookTime;
    float history = motionAt(uv).r;
    vec3 base = mix(s, vec3(L), Desat) * 0.85;

    // Strands run along the half-integer iso-lines of phi; the P.x ramp leans them left to right.
    float psi = 0.6 * snoise(vec3(2.2 * P, 0.25 * t)) + 0.2 * snoise(vec3(5.0 * P + 3.0, 0.4 * t))
              + 0.15 * P.x;
    float phi = psi * Density;
    // Distance to the strand in screen pixels, so strands keep their width at every render scale.
    float fw = max(fwidth(phi), 1e-5);
    float d = abs(fract(phi) - 0.5) / fw;

    float wpx = 0.3 + 2.0 * Width;
    float core = 1.0 - smoothstep(wpx - 0.6, wpx + 0.6, d);
    float halo = exp(-d / (1.0 + 5.0 * Glow)) * Glow * 0.6;

    // One random triple per band: its dash offset and its colour.
    vec3 band = hash32(vec2(floor(phi), 5.1));
    float dashNoise = vnoise(14.0 * P + 40.0 * band.xy - t * vec2(1.5, 0.5), lookDashCells);
    float dash = smoothstep(0.8 * Dash - 0.06, 0.8 * Dash + 0.06, dashNoise);
    vec3 c = strandColour(int(band.z * 5.0));

    float th = (core + halo) * dash * smoothstep(0.2, 0.6, history) * 0.85;
    vec3 col = base + c * th * 1.3;
    // The input sample SETUP took is the one finish would take again: one read of the input, not two.
    finishOver(s4, col, max(a, clamp(th, 0.0, 1.0)), uv);
}

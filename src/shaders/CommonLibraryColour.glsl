
// Every texture between passes holds premultiplied colour; straight colour of a texel whose
// coverage is at most 1e-4 is black rather than the noise of a division by almost nothing.
vec3 fxStraight(vec4 pm) { return pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0); }

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// The host's texture may be larger than its picture: a sample on the picture's very edge would
// blend in the host's padding beyond it, so samples stay half a texel inside the picture.
vec4 srcPM(vec2 p)
{
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    return texture(inputTexture, clamp(fxInPicture(p) * maxUV, halfTexel, maxUV - halfTexel));
}
vec3 srcRGB(vec2 p) { return fxStraight(srcPM(p)); }

// Subject coverage at full resolution, coded like the mask pass: 0 alpha, 1 luma key, 2 whole picture.
float maskAt(vec2 p)
{
    if (Scope < 0.5)
        return 1.0;
    vec4 c = srcPM(p);
    int source = int(Mask_Source + 0.5);
    if (source == 1) {
        float keyed = smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(fxStraight(c)));
        return c.a >= 1e-4 ? keyed : 0.0;
    }
    if (source == 2)
        return 1.0;
    return c.a;
}

vec4 field(vec2 p) { return texture(maskField, fxInPicture(p)); }

// The mask field read as a height field. Differences span four field texels and are not divided
// by the span: the shading weights below are tuned on these raw steps.
// gB: body height (wide blur for a rounded shape, small blur for detail); gL: luma relief, inside
// the subject only; gM: the crisp mask edge.
vec4 fxReliefAt(vec2 uv, out vec2 gB, out vec2 gL, out vec2 gM)
{
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 dx = field(uv + vec2(e.x, 0.0)) - field(uv - vec2(e.x, 0.0));
    vec4 dy = field(uv + vec2(0.0, e.y)) - field(uv - vec2(0.0, e.y));
    gB = 0.65 * vec2(dx.b, dy.b) + 0.35 * vec2(dx.g, dy.g);
    gL = F.r >= 0.2 ? vec2(dx.a, dy.a) : vec2(0.0);
    gM = vec2(dx.r, dy.r);
    return F;
}

// Relights a straight colour inside the subject. Every term is measured against a flat surface,
// so a flat, unkeyed picture comes out unchanged whatever the amount.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001)
        return col;
    vec2 gB, gL, gM;
    vec4 F = fxReliefAt(uv, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / (0.3 + Ld.z);
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - pow(H.z, 40.0), 0.0);
    float ao = 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);
    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt) { return vec4(vol3D(fxStraight(pm), uv, amt) * pm.a, pm.a); }

// Gradient of one mask-field channel per uv; points into the subject.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = 1.5 * fieldTexel;
    float right = field(p + vec2(e.x, 0.0))[ch];
    float left = field(p - vec2(e.x, 0.0))[ch];
    float up = field(p + vec2(0.0, e.y))[ch];
    float down = field(p - vec2(0.0, e.y))[ch];
    return vec2((right - left) / (2.0 * e.x), (up - down) / (2.0 * e.y));
}

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0)
        return mix(a, b, t);
    if (t < 2.0)
        return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

vec3 hex(int h) { return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0; }

vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Reads the exponent bits instead of calling isnan / isinf, which GLSL lets an implementation
// answer false when it does not honour NaN: this guard must hold on every driver.
bool fxIsFinite(vec4 c) { return all(notEqual(floatBitsToUint(c) & 0x7f800000u, uvec4(0x7f800000u))); }

// The last step of an effect: a valid premultiplied colour, never brighter than its coverage, so
// the host shows no bright fringes where it composites.
vec4 safePM(vec4 c)
{
    if (!fxIsFinite(c))
        return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// ---- end common ----

// Body motion in P units, so that motion-driven offsets are the same length in x and y.
vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

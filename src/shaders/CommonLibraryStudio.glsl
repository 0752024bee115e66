
// The tube's lumps drift down by 0.1 lattice cells a second. Early in a show the drift is formed
// from `time`; later a float time is too coarse for it (its steps show after a day), so the frame
// driver sends it worked out in double precision for each octave of the lump noise, as a fraction
// (xy) and whole lattice cells (zw), and sets fxLumpDriftSplit. Until then fxLumpDrift is zero,
// which moves no octave: one noise serves both, as llvmpipe would run both sides of a branch.
uniform float fxLumpDriftSplit;
uniform vec4 fxLumpDrift[5];

float fxLumps(vec2 p)
{
    return fxFbm2(fxLumpDriftSplit > 0.5 ? p : p + vec2(0.0, 0.1 * time), true, fxLumpDrift);
}

// A glossy tube along the iso-line of the wide-blurred mask at level cb; premultiplied.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001)
        return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;
    float nz = (fxLumps(7.0 * toP(uv)) - 0.5) * lumpy * 1.2;
    float w = 1.0 - abs(field(uv).b - cb) / hw + nz;
    if (w <= 0.0)
        return vec4(0.0);
    // The normal tilts away from the tube's centre line, more steeply towards its flanks.
    vec2 e = 1.5 * fieldTexel;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + 0.6 * vec2(nz), 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = pow(1.0 - N.z, 2.0);
    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

// Studio look over an effect's premultiplied output: the body relit by a key light that swings
// against its motion, a tube along its outline in the effect's own colours, and a drop and a
// contact shadow where the effect leaves the picture transparent. Not clamped: the vividness push
// may leave a channel slightly outside 0 to 1.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    vec2 gB, gL, gM;
    vec4 F = fxReliefAt(uv, gB, gL, gM);
    vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

    vec3 c = fxStraight(fx);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    vec2 v = 1.6 * bodyVel(uv);
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * v.x, 0.62 - 0.5 * v.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 Hk = normalize(Lk + vec3(0.0, 0.0, 1.0));

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    float coat = pow(max(dot(N, Hk), 0.0), 110.0);
    float broad = pow(max(dot(N, Hk), 0.0), 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
             + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
             + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 body = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    // Where the effect is transparent the tube takes the subject's colour just inside its outline.
    vec2 g = fieldGrad(uv, 2);
    vec2 inward = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s = srcPM(uv + inward);
    vec3 tint = fx.a > 0.25 ? c : (s.a > 1e-3 ? s.rgb / s.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, body);

    float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b)
             + 0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
    float shadowCover = clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a);
    return over(res, vec4(0.0, 0.0, 0.0, shadowCover));
}

// Lays a premultiplied overlay (text, frames) onto a straight colour and its coverage, in place;
// soft overlay edges stay right over transparent parts of the picture.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4)
        col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

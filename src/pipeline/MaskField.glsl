#version 410 core
// Reduces the input to subject coverage (r) and coverage-weighted luma (a) per field texel.
// With FX_MOTION_FIELD defined the same four input reads also give the motion field (output 1):
// how much the picture changed at each texel since the last frame (g), and a trail of it that
// spreads into its neighbours and fades (r); b keeps this frame's luma for the next one.
in vec2 uv;
layout(location = 0) out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

#ifdef FX_MOTION_FIELD
layout(location = 1) out vec4 motionColor;
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;

// lc: the mean luma of the picture as sampled (premultiplied) over the texel.
vec4 motionAt(float lc) {
    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    return vec4(hist, raw, lc, 1.0);
}
#endif

float lumaOf(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    float lp = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec4 c = texture(inputTexture, clamp(uv + taps[i], 0.0, 1.0) * maxUV);
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = lumaOf(s);
        float tap = c.a;
        if (mode == 1)
            tap = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 1e-4 ? 1.0 : 0.0);
        else if (mode == 2)
            tap = 1.0;
        m += tap;
        l += y * c.a;
        lp += lumaOf(c.rgb);
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
#ifdef FX_MOTION_FIELD
    motionColor = motionAt(0.25 * lp);
#endif
}

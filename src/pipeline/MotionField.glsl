#version 410 core
// How much the picture changed at each field texel since the last frame (g), and a trail of it
// that spreads into its neighbours and fades (r). b keeps this frame's luma for the next one.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// The host's texture may be larger than its picture: a tap near the picture's far edges would
// blend in the padding beyond them, so taps stay half a texel inside the picture.
float lumaAt(vec2 p) {
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    vec4 c = texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel));
    return dot(c.rgb, vec3(0.299, 0.587, 0.114));
}

void main() {
    vec2 o = fieldTexel * 0.25;
    float lc = 0.25 * (lumaAt(uv + vec2(-o.x, -o.y)) + lumaAt(uv + vec2(o.x, -o.y)) +
                       lumaAt(uv + vec2(-o.x, o.y)) + lumaAt(uv + vec2(o.x, o.y)));
    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = vec4(hist, raw, lc, 1.0);
}

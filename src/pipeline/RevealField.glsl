#version 410 core
// Where the stabilised picture changed since the last frame, at its own resolution. A change must
// cover a few neighbouring texels to count, so single-pixel noise never reveals the effect.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr, decay, warm;

float lumaOf(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float moved(vec2 q) {
    vec4 c = texture(curTex, q);
    vec4 d = texture(prevTex, q);
    float change = max(abs(lumaOf(c.rgb) - lumaOf(d.rgb)), 0.8 * abs(c.a - d.a));
    return change >= thr ? 1.0 : 0.0;
}

void main() {
    float n = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            n += moved(uv + vec2(i, j) * texel);
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                        texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    // The trail is 8-bit: a decay step under one level would round back, and a still picture would
    // keep its trail for good. Fade by at least one level.
    float faded = max(min(hb * decay, hb - 1.0 / 255.0), 0.0);
    fragColor = vec4(max(raw, faded), raw, 0.0, 1.0);
}

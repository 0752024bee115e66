#version 410 core
// Keyed edges flicker: small alpha changes blend in over frames, large ones pass at once, and where
// the subject just faded out the remaining alpha keeps last frame's colour instead of near-black.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

// The pair is 8-bit: a step under one level would round back to where it started, and a subject
// that fades out would stay as a faint silhouette for good. Move at least one level towards `to`.
float atLeastOneLevel(float from, float to, float blended) {
    float least = min(abs(to - from), 1.0 / 255.0);
    return abs(blended - from) < least ? from + sign(to - from) * least : blended;
}

void main() {
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float a = warm > 0.5 ? atLeastOneLevel(p.a, c.a, mix(p.a, c.a, k)) : c.a;
    vec3 straight = vec3(0.0);
    if (c.a > 0.02)
        straight = c.rgb / c.a;
    else if (p.a > 1e-3)
        straight = p.rgb / p.a;
    fragColor = vec4(straight * a, a);
}

#version 410 core
// Reduces the input to subject coverage (r) and coverage-weighted luma (a) per field texel.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

float lumaOf(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The host's texture may be larger than its picture: a tap near the picture's far edges would
// blend in the padding beyond them, so taps stay half a texel inside the picture.
vec4 inputAt(vec2 p)
{
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    return texture(inputTexture, clamp(p * maxUV, halfTexel, maxUV - halfTexel));
}

void main() {
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec4 c = inputAt(uv + taps[i]);
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = lumaOf(s);
        float tap = c.a;
        if (mode == 1)
            tap = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 1e-4 ? 1.0 : 0.0);
        else if (mode == 2)
            tap = 1.0;
        m += tap;
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}

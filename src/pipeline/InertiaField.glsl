#version 410 core
// The spring displacement low-passed once per frame for big outputs, so the main pass reads one
// texel per pixel instead of nine: a sunflower spiral of nine taps, round on screen.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;

void main() {
    vec2 sum = 2.0 * texture(physTex, clamp(uv, 0.0, 1.0)).ba;
    for (int k = 1; k < 9; ++k) {
        float a = 2.39996 * float(k);
        float r = 0.04 * sqrt(float(k) / 8.0);
        sum += texture(physTex, clamp(uv + vec2(cos(a) * r * aspYX, sin(a) * r), 0.0, 1.0)).ba;
    }
    fragColor = vec4(sum / 10.0, 0.0, 1.0);
}

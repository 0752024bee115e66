#version 410 core
// One direction of the separable small (sigma 2) and large (sigma ~12, stride 3) mask blurs. The
// kernels meet at offsets -3, 0 and 3: those texels are read once for both.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main() {
    bool hor = passIndex < 0.5;
    vec4 c = texture(src, uv);
    vec4 back3 = texture(src, uv + dir * -3.0);
    vec4 ahead3 = texture(src, uv + dir * 3.0);
    float smallSum = 0.0, smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 s = i == 0 ? c : i == -3 ? back3 : i == 3 ? ahead3 : texture(src, uv + dir * float(i));
        smallSum += w * (hor ? s.r : s.g);
        smallWeight += w;
    }
    float largeSum = 0.0, largeWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = i == 0 ? c : i == -1 ? back3 : i == 1 ? ahead3 : texture(src, uv + dir * float(i) * 3.0);
        largeSum += w * (hor ? s.r : s.b);
        largeWeight += w;
    }
    fragColor = vec4(c.r, smallSum / smallWeight, largeSum / largeWeight, c.a);
}

#version 410 core
// Plain copy; drawn larger than its source it is the bilinear upscale of a reduced main pass.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main() { fragColor = texture(src, uv); }

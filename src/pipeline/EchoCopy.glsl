#version 410 core
// An echo holds the visible picture, stretched to the echo buffer.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main() { fragColor = texture(inputTexture, uv * maxUV); }

#version 410 core
// Every framework pass draws the screen quad with this: uv runs 0 to 1 across the pass's target.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
    uv = vUV;
    gl_Position = vPosition;
}

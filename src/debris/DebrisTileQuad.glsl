#version 410 core
// The render pass's piece draw: the screen quad once per tile of the bins, each copy shrunk to the
// tile, or folded to a point off the viewport where no piece can reach the tile, so that only tiles
// with pieces run the piece loop. uv is what the full-screen quad would give at the same pixels.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

uniform usampler2D binsTex;
uniform float tileSize;
uniform vec2 outputSize; // the viewport in pixels

void main() {
    int across = textureSize(binsTex, 0).x;
    ivec2 tile = ivec2(gl_InstanceID % across, gl_InstanceID / across);
    uv = min((vec2(tile) + vUV) * tileSize / outputSize, vec2(1.0));
    bool empty = texelFetch(binsTex, tile, 0).xyz == uvec3(0u);
    gl_Position = empty ? vec4(-2.0, -2.0, 0.0, 1.0) : vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}

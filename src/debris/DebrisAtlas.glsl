#version 410 core
// Gives each newborn piece its picture: the effect's output around its birth point, cut into the
// piece's 32 x 32 tile of a 12 x 8 grid. Every other tile is carried over from the previous atlas.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main() {
    const vec2 grid = vec2(12.0, 8.0);
    ivec2 tile = ivec2(floor(uv * grid));
    int piece = tile.y * 12 + tile.x;
    vec4 s2 = texelFetch(s2Tex, ivec2(piece, 0), 0);
    if (s2.z < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 local = fract(uv * grid) * 2.0 - 1.0;
    vec2 birth = texelFetch(s0Tex, ivec2(piece, 0), 0).xy;
    fragColor = texture(fxTex, birth + local * s2.x * vec2(1.0 / aspect, 1.0));
}

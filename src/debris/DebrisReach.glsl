#version 410 core
// Where a piece lands on the screen and how far from there it can draw: the head of both the render
// program and the tile binning, so the two can never disagree about a piece's reach.
in vec2 uv;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float mStretch, mExpand, mFlutA;

const float DCAM = 2.0;

struct Reach {
    float persp; // nearer is bigger
    vec2 cp;     // the piece's centre on the screen, aspect space
    vec2 vP;     // its screen velocity
    float spd;
    float sz0;   // its size on the screen before growth and fading
    float ext;   // no pixel farther than this from cp sees the piece, its shadow aside
};

Reach reachOf(vec4 s0, vec4 s2, vec4 s3) {
    vec2 C = vec2(aspect * 0.5, 0.5);
    Reach r;
    r.persp = DCAM / max(DCAM + s3.x, 0.35);
    r.cp = C + (vec2(s0.x * aspect, s0.y) - C) * r.persp;
    r.vP = vec2(s0.z * aspect, s0.w) * r.persp;
    r.spd = length(r.vP);
    r.sz0 = s2.x * r.persp;
    r.ext = r.sz0 * (1.0 + mStretch * r.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + r.spd * lastDt * 1.5;
    return r;
}

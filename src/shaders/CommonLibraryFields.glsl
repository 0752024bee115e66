// ---- KervFX common ----
// What the framework offers around an effect: the analysis fields, the feedback and history
// buffers, the input picture, the coordinate spaces and the output guard. All reads take uv
// coordinates (0 to 1 over the picture, y up) and repeat the edge outside the picture.

uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;

vec2 fxInPicture(vec2 p) { return clamp(p, 0.0, 1.0); }

// Per-cell data must not be blended between cells, so this fetches the one texel under p.
vec4 fxTexelUnder(sampler2D tex, vec2 p)
{
    ivec2 size = textureSize(tex, 0);
    ivec2 texel = ivec2(fxInPicture(p) * vec2(size));
    return texelFetch(tex, clamp(texel, ivec2(0), size - 1), 0);
}

vec4 motionAt(vec2 p) { return texture(motionField, fxInPicture(p)); }
vec2 bodyVel(vec2 p) { return texture(physField, fxInPicture(p)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, fxInPicture(p)).ba; }

vec4 echoAt(int i, vec2 p)
{
    vec2 q = fxInPicture(p);
    if (i == 0)
        return texture(echoTex0, q);
    if (i == 1)
        return texture(echoTex1, q);
    if (i == 2)
        return texture(echoTex2, q);
    return texture(echoTex3, q);
}

vec4 stateAt(vec2 p) { return texture(stateTex, fxInPicture(p)); }
vec4 stateCell(vec2 p) { return fxTexelUnder(stateTex, p); }
vec4 preAt(vec2 p) { return texture(preTex, fxInPicture(p)); }
vec4 preCell(vec2 p) { return fxTexelUnder(preTex, p); }

#define PI 3.14159265359
#define TAU 6.28318530718

// P space is one unit high and ASPECT() wide, so distances in it are the same in x and y.
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }

// Counter-clockwise turn by a radians.
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

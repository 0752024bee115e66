// ---- KervFX safe math ----
// Guarded forms of the built-ins whose results are undefined or non-finite at the edges of their
// domains. Calls of the plain names in the library, the effect and the wrapper are routed here, so
// this block itself must keep calling the real built-ins.

float fxPow(float x, float y) { return pow(max(x, 1e-30), y); }
vec2 fxPow(vec2 x, vec2 y) { return pow(max(x, 1e-30), y); }
vec3 fxPow(vec3 x, vec3 y) { return pow(max(x, 1e-30), y); }
vec4 fxPow(vec4 x, vec4 y) { return pow(max(x, 1e-30), y); }

float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2 fxSqrt(vec2 x) { return sqrt(max(x, 0.0)); }
vec3 fxSqrt(vec3 x) { return sqrt(max(x, 0.0)); }
vec4 fxSqrt(vec4 x) { return sqrt(max(x, 0.0)); }

float fxLog(float x) { return log(max(x, 1e-30)); }
vec3 fxLog(vec3 x) { return log(max(x, 1e-30)); }
float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec3 fxLog2(vec3 x) { return log2(max(x, 1e-30)); }

float fxAtan(float y, float x) { return abs(x) < 1e-20 && abs(y) < 1e-20 ? 0.0 : atan(y, x); }
float fxAtan(float yx) { return atan(yx); }

// A zero vector has no direction: each size falls back to the direction its callers can live with
// (no offset in the plane, a normal facing the viewer).
vec2 fxNormalize(vec2 v) { float l = length(v); return l > 1e-20 ? v / l : vec2(0.0); }
vec3 fxNormalize(vec3 v) { float l = length(v); return l > 1e-20 ? v / l : vec3(0.0, 0.0, 1.0); }
vec4 fxNormalize(vec4 v) { float l = length(v); return l > 1e-20 ? v / l : vec4(0.0); }

// Equal edges make a hard step at the edge instead of a division by zero; reversed edges give the
// mirrored curve. Every form runs the same per-component rule; unused lanes of the narrower forms
// are dropped by the compiler.
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x)
{
    vec4 span = b - a;
    bvec4 noSpan = lessThan(abs(span), vec4(1e-20));
    vec4 t = mix(clamp((x - a) / span, 0.0, 1.0), step(a, x), noSpan);
    return t * t * (3.0 - 2.0 * t);
}
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x)
{
    return fxSmoothstep(vec4(a, 0.0), vec4(b, 1.0), vec4(x, 0.0)).xyz;
}
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x)
{
    return fxSmoothstep(vec4(a, 0.0, 0.0), vec4(b, 1.0, 1.0), vec4(x, 0.0, 0.0)).xy;
}
float fxSmoothstep(float a, float b, float x) { return fxSmoothstep(vec4(a), vec4(b), vec4(x)).x; }
vec2 fxSmoothstep(float a, float b, vec2 x) { return fxSmoothstep(vec2(a), vec2(b), x); }
vec3 fxSmoothstep(float a, float b, vec3 x) { return fxSmoothstep(vec3(a), vec3(b), x); }
vec4 fxSmoothstep(float a, float b, vec4 x) { return fxSmoothstep(vec4(a), vec4(b), x); }

// ---- end safe math ----

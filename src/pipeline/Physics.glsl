#version 410 core
// Body velocity from the optical flow of the soft mask (a regularised Lucas-Kanade solve over a
// 5 x 5 window), and a damped spring per texel driven by the body's acceleration. One draw writes
// the spring state (output 0) and the velocity and displacement (output 1).
// With FX_FLOW_INPUTS defined this is the small pass before it: what the window reads at each of
// its points, the signal's gradient and its change since the last frame, worked out once per texel
// instead of 25 times.
in vec2 uv;
uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
// The flow inputs reach this many texels beyond the field on every side, as far as the window does.
uniform float flowMargin;

float signalAt(vec2 p) {
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

// The spring state keeps the signal's parts of the frame that wrote it.
vec3 gradientAndChange(vec2 q, vec2 e) {
    vec2 g = vec2(signalAt(q + vec2(e.x, 0.0)) - signalAt(q - vec2(e.x, 0.0)),
                  signalAt(q + vec2(0.0, e.y)) - signalAt(q - vec2(0.0, e.y))) / (2.0 * e);
    vec4 v = texture(physVTex, q);
    return vec3(g, signalAt(q) - (0.75 * v.b + 0.25 * v.a));
}

#ifdef FX_FLOW_INPUTS

out vec4 fragColor;

void main() {
    vec2 size = 1.0 / fieldTexel + 2.0 * flowMargin;
    fragColor = vec4(gradientAndChange((uv * size - flowMargin) * fieldTexel, fieldTexel), 0.0);
}

#else

layout(location = 0) out vec4 springState;
layout(location = 1) out vec4 physics;
uniform sampler2D physTex;
uniform sampler2D flowTex;
uniform float dt;
uniform float warm;
uniform float inertia;

// The differences of the clamped field are linear between texel centres, so the linear filter of the
// flow inputs gives them at every window point, also at those beyond the field's edges.
vec3 flowInputsAt(vec2 q, vec2 e) {
    return texture(flowTex, (q / e + flowMargin) / (1.0 / e + 2.0 * flowMargin)).rgb;
}

vec2 flowAt(vec2 e, out float structure) {
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(i, j) * e * 1.5;
            vec3 s = flowInputsAt(q, e);
            vec2 g = s.xy;
            float t = s.z / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    structure = sxx + syy;
    float lambda = 0.02 * structure + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 flow = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    flow = clamp(flow, -4.0, 4.0);
    // Keying and sensor noise must not count as motion.
    return flow * smoothstep(0.03, 0.09, length(flow));
}

// Velocities from inside the body weigh more, so limbs move as a whole.
vec2 neighbourVelocity(vec2 e) {
    vec2 sum = vec2(0.0);
    float weights = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float m = 0.3 + texture(fieldTex, q).g;
        sum += m * texture(physTex, q).rg;
        weights += m;
    }
    return sum / weights;
}

void main() {
    vec2 e = fieldTexel;
    vec4 field = texture(fieldTex, uv);
    vec4 prevPhys = texture(physTex, uv);
    vec4 prevSpring = texture(physVTex, uv);

    float structure;
    vec2 flow = flowAt(e, structure);
    float confidence = smoothstep(20.0, 200.0, structure) * warm;
    // The body keeps its velocity longer than empty space.
    float keep = exp(-dt * mix(4.0, 1.5, smoothstep(0.3, 0.7, field.g)));
    vec2 vel = mix(mix(neighbourVelocity(e), prevPhys.rg, 0.35) * keep, flow, confidence * 0.6) * warm;
    vec2 acc = clamp((vel - prevPhys.rg) / dt, -6.0, 6.0);

    // About 1.6 Hz with a damping ratio of 0.35: a visible overshoot. Semi-implicit: velocity first.
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    vec2 sv = prevSpring.rg + (-k * prevPhys.ba - c * prevSpring.rg - acc * 3.0 * inertia) * dt;
    vec2 d = clamp(prevPhys.ba + sv * dt, -0.08, 0.08);
    springState = vec4(sv * warm, field.g, field.a);
    physics = vec4(vel, d * warm);
}

#endif

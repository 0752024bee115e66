
// ---- KervFX main ----
// Runs the effect at a coordinate that rides the body's inertial spring, then lays the studio look
// and the motion reveal over its output at the undisplaced coordinate.

#if FX_GENERIC_INERTIA
// The spring displacement low-passed over a sunflower spiral of nine taps, round on screen and 0.04
// of the picture high, so the effect moves as one body instead of tearing along the mask's edges.
vec2 fxInertiaLowPass(vec2 uv0)
{
    if (fxInertiaPre > 0.5)
        return texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
    vec2 sum = 2.0 * inertiaD(uv0);
    for (int k = 1; k < 9; ++k) {
        float angle = 2.39996 * float(k);
        float radius = 0.04 * sqrt(float(k) / 8.0);
        sum += inertiaD(uv0 + vec2(cos(angle) * radius / ASPECT(), sin(angle) * radius));
    }
    return sum / 10.0;
}

// At most 0.02 uv, and nothing below 0.0015 uv so a body at rest shows no micro-jitter.
vec2 fxInertiaShift(vec2 uv0)
{
    vec2 d = fxInertiaLowPass(uv0);
    float len = length(d);
    if (len > 0.02)
        d *= 0.02 / len;
    return d * smoothstep(0.0015, 0.005, len);
}
#endif

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0)
        fxUV = i_uv - fxInertiaShift(uv0) * Inertia * maxUV;
#endif
    fxMainKerv();
    // The studio look and the reveal mix the unguarded input back in: a non-finite input texel
    // must not reach the host's picture through them. Guarded only where one of them ran, so a
    // build with both switched off carries no guard for a software rasteriser to pay for.
    bool mixedInput = false;
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        fragColor = make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D);
        mixedInput = true;
    }
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float moving = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, moving, Motion));
        mixedInput = true;
    }
#endif
    if (mixedInput && !fxIsFinite(fragColor))
        fragColor = vec4(0.0);
}

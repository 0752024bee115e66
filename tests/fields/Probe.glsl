// A test effect that shows one of the framework's inputs at a time, chosen by "View", as raw
// numbers, so tests can read the fields and memories back through the host interface.

// Values beyond what the targets may hold, so the clamps show.
vec4 fxPre(vec2 uv) { return vec4(70000.0, -70000.0, uv.x, 1.0); }

// r counts the steps since the memory was cleared, g records the step numbers of one frame in
// order (1, 12, 123 for steps 0, 1, 2), b the step time, a a value below what memory may hold.
vec4 fxState(vec2 uv)
{
    vec4 last = stateCell(uv);
    return vec4(last.r + 1.0, last.g * 10.0 + float(stateIter) + 1.0, stateDt, -70000.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    int view = int(View + 0.5);
    vec4 shown = srcPM(uv);
    if (view == 1)
        shown = motionAt(uv);
    else if (view == 2)
        shown = vec4(bodyVel(uv), inertiaD(uv));
    else if (view == 3)
        shown = stateCell(uv);
    else if (view == 4)
        shown = preCell(uv);
    else if (view == 5)
        shown = vec4(echoAt(0, uv).r, echoAt(1, uv).r, echoAt(2, uv).r, echoAt(3, uv).r);
    else if (view == 6)
        shown = echoAge;
    else if (view == 7)
        shown = vec4(1.0 / preTexel, 1.0 / stateTexel);
    else if (view == 8)
        shown = vec4(float(echoCount), stateDt, 0.0, 1.0);
    else if (view == 9)
        shown = vec4(bpm, phase, beatClock, 1.0);
    fragColor = shown;
}

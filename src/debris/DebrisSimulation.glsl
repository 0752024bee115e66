#version 410 core
// Advances every debris piece by one frame step: one fragment per piece in a 96 x 1 viewport.
// The same update runs four times with the same inputs; each run keeps the vec4 its stage names.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy;
uniform float mRest, mFric, mCollide, mFloor;

struct Piece {
    vec2 pos, vel;
    float life, grav, ang, spin;
    float size, sd, spawned, lifeS;
    float z, vz, tilt, tspd;
};

float h21(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float blueAt(vec2 p) { return texture(fieldTex, p).b; }

vec2 maskGradient(vec2 p) {
    const float o = 0.004;
    return vec2(blueAt(p + vec2(o, 0.0)) - blueAt(p - vec2(o, 0.0)),
                blueAt(p + vec2(0.0, o)) - blueAt(p - vec2(0.0, o)));
}

vec2 bodyVelocity(vec2 p) { return texture(physTex, p).rg * 1.6; }

// Inside the subject the piece bounces off the body's surface, which may itself be moving.
void collideWithBody(inout Piece q) {
    vec4 fc = texture(fieldTex, q.pos);
    if (fc.r <= 0.5)
        return;
    vec2 gn = maskGradient(q.pos);
    vec2 gP = vec2(gn.x / aspect, gn.y);
    float gl = length(gP);
    if (gl <= 1e-6)
        return;
    vec2 n = -gP / gl;
    vec2 vP = vec2(q.vel.x * aspect, q.vel.y);
    vec2 bP = bodyVelocity(q.pos);
    bP.x *= aspect;
    vec2 vr = vP - bP;
    float vn = dot(vr, n);
    if (vn < 0.0) {
        vec2 vt = vr - vn * n;
        float fr = mFric * mCollide;
        vr = -mRest * mCollide * vn * n + vt * (1.0 - fr);
        q.spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
        q.tspd += abs(vn) * 6.0 * fr;
        vec2 v = bP + vr;
        q.vel = vec2(v.x / aspect, v.y);
    }
    float pen = max((fc.g - 0.5) * 0.03, 0.0) + 0.004;
    q.pos += vec2(n.x / aspect, n.y) * pen * mCollide;
}

void restOnFloor(inout Piece q) {
    float fy = 0.03 + q.size * 0.5;
    if (q.pos.y >= fy)
        return;
    q.pos.y = fy;
    if (q.vel.y < 0.0) {
        q.vel.y = -q.vel.y * mRest;
        if (q.vel.y < 0.06)
            q.vel.y = 0.0;
        q.vel.x *= 1.0 - mFric * 0.7;
        q.spin *= 0.4;
        q.tspd *= 0.3;
    }
    q.vel.x *= exp(-dt * 6.0 * mFric);
    q.tilt = mix(q.tilt, floor(q.tilt / 3.14159 + 0.5) * 3.14159, 0.25);
}

void bounceOffWalls(inout Piece q) {
    if (q.pos.x < 0.0 && q.vel.x < 0.0) {
        q.pos.x = 0.0;
        q.vel.x = -q.vel.x * mRest;
    }
    if (q.pos.x > 1.0 && q.vel.x > 0.0) {
        q.pos.x = 1.0;
        q.vel.x = -q.vel.x * mRest;
    }
}

void advance(inout Piece q, float i) {
    float sizeMid = 0.5 * (mSizeMin + mSizeMax);
    // Bigger pieces keep their speed longer against the drag, so they fall faster.
    float tau = mTau * clamp(q.size / max(sizeMid, 1e-4), 0.35, 2.8);
    float k = exp(-dt / tau);
    vec2 gv = vec2(0.0, -q.grav) * tau;
    vec2 v0 = q.vel;
    // The exact solution of linear drag towards the terminal velocity: the same path at any frame rate.
    q.vel = gv + (v0 - gv) * k;
    vec2 gust = vec2(h21(vec2(i, seed)) - 0.5, h21(vec2(seed, i + 5.0)) - 0.5);
    q.vel += gust * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
    q.pos += gv * dt + (v0 - gv) * tau * (1.0 - k);

    float age = (1.0 - q.life) * mLife;
    if (mCollide > 0.0 && age > 0.08 && abs(q.z) < 0.28)
        collideWithBody(q);
    if (mFloor > 0.5 && mCollide > 0.0 && q.grav > 0.05)
        restOnFloor(q);
    if (mCollide > 0.0)
        bounceOffWalls(q);

    q.vz *= k;
    q.z = clamp(q.z + q.vz * dt, -1.1, 3.0);
    q.ang += q.spin * dt;
    q.spin *= exp(-dt / 1.5);
    q.tilt += q.tspd * dt;
    q.tspd *= exp(-dt / 2.0);
    q.life -= dt / (mLife * q.lifeS);
    if (q.pos.x < -0.2 || q.pos.x > 1.2 || q.pos.y < -0.2 || q.pos.y > 1.35)
        q.life = 0.0;
}

// A birth point lies on the soft edge of the subject, where the picture is solid and has moved.
bool onMovingEdge(vec2 c) {
    float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
    float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
    return edge >= 0.35 && mot >= 0.3 && texture(fxTex, c).a >= 0.6;
}

void bear(inout Piece q, float i, vec2 c, vec2 bv, float spd, bool drip, vec2 nout) {
    vec4 hh = vec4(h21(vec2(i, seed + 7.0)), h21(vec2(i + 9.0, seed)), h21(vec2(seed, i * 3.0)),
                   h21(vec2(seed * 0.7, i + 11.0)));
    float strong = smoothstep(0.15, 1.2, spd);
    vec2 inherited = bv * mInherit * inertia;
    q.pos = c;
    vec2 flung = nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia;
    vec2 jitter = vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
    q.vel = drip ? vec2(0.0, -0.05) : inherited + flung + jitter;
    q.z = 0.0;
    q.vz = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
    q.life = 1.0;
    // A small non-negative gravity makes a gentle random float; a negative one makes pieces rise.
    q.grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
    q.ang = 0.0;
    q.spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
    q.tilt = 0.0;
    q.tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

    float sMid = 0.5 * (mSizeMin + mSizeMax);
    float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
    float size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
    size *= exp((hh.w - 0.5) * 1.9); // tiny bits and a few big chunks
    q.size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
    // Light pieces are flung harder, heavy ones lag behind the body.
    float massK = clamp(q.size / max(sMid, 1e-4), 0.4, 2.5);
    if (!drip)
        q.vel = (q.vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(hh.y * 5.3));
    q.lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
    q.sd = hh.x * 97.0;
    q.spawned = 1.0;
}

void tryToBeBorn(inout Piece q, float i) {
    if (h21(vec2(i, seed)) >= min(amount * 0.6 * mSpawn, 0.95))
        return;
    for (int k = 0; k < 24; ++k) {
        float fk = float(k);
        vec2 c = vec2(h21(vec2(i * 1.37 + fk, seed * 1.1)), h21(vec2(fk * 2.11 + i, seed * 1.7 + 3.0)));
        vec2 bv = bodyVelocity(c);
        float spd = length(bv * vec2(aspect, 1.0));
        if (!onMovingEdge(c))
            continue;
        vec2 gn = maskGradient(c);
        float gl = length(gn);
        vec2 nout = gl > 1e-5 ? -gn / gl : vec2(0.0);
        // Slow points on the underside of the body shed drops.
        bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
        if (spd < 0.15 && !drip)
            continue;
        if (drip && h21(vec2(i + 3.0, seed * 2.3)) > 0.25)
            continue;
        bear(q, i, c, bv, spd, drip, nout);
        return;
    }
}

void main() {
    ivec2 texel = ivec2(int(gl_FragCoord.x), 0);
    float i = float(texel.x);
    vec4 s0 = texelFetch(s0Tex, texel, 0);
    vec4 s1 = texelFetch(s1Tex, texel, 0);
    vec4 s2 = texelFetch(s2Tex, texel, 0);
    vec4 s3 = texelFetch(s3Tex, texel, 0);
    float lifeS = s2.w > 0.1 ? s2.w : 1.0;
    Piece q = Piece(s0.xy, s0.zw, s1.x, s1.y, s1.z, s1.w, s2.x, s2.y, 0.0, lifeS, s3.x, s3.y, s3.z, s3.w);
    if (q.life > 0.0)
        advance(q, i);
    else
        tryToBeBorn(q, i);

    if (stage < 0.5)
        fragColor = vec4(q.pos, q.vel);
    else if (stage < 1.5)
        fragColor = vec4(max(q.life, 0.0), q.grav, q.ang, q.spin);
    else if (stage < 2.5)
        fragColor = vec4(q.size, q.sd, q.spawned, q.lifeS);
    else
        fragColor = vec4(q.z, q.vz, q.tilt, q.tspd);
}

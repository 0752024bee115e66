// Draws the pieces as small lit objects in a simple room and composites them in front of and behind
// the effect's picture (follows the reach above). A pixel visits only the pieces its tile's bin names,
// in increasing number, so the layering is that of a walk over all 96. No GL blending: the output is
// complete premultiplied colour.
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform usampler2D binsTex;
uniform float tileSize;
uniform vec2 outputSize; // the viewport in pixels
uniform float ptime;
uniform float mLife, mTwinkle, mAdditive, mQuant, mFlutW;
// Each shape has a build of its own, so a pixel works through one shape's arithmetic only. The build
// without a shape draws the tiles no piece can reach.
#ifdef DEBRIS_SHAPE
const int mShape = DEBRIS_SHAPE;
#else
const int mShape = 8;
#endif

// Up-left and towards the camera like the studio key light; deliberately not normalised.
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);
const vec2 GRID = vec2(12.0, 8.0);

float h21(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

vec3 unpm(vec4 c, vec3 dflt) { return c.a > 1e-3 ? c.rgb / c.a : dflt; }

// The same angle on every driver at the origin.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

float specular(vec3 n, float power) {
    return pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), power);
}

// What one piece adds to this pixel, before layering.
struct Look {
    vec4 c;         // premultiplied colour at full coverage
    float m;        // coverage
    float emissive; // share that glows instead of covering
    float thick;    // how much of the side face shows
    vec3 n;
    float dif;
    float backside;
};

struct View {
    vec2 dp;  // from the piece's centre to this pixel, aspect space
    vec2 l;   // the same in the piece's frame, in units of its drawn size
    vec2 lf;  // l with the tilt's foreshortening undone
    vec2 tile;
    vec2 vP;
    float spd, sz, blurLen, age, ph, fore;
    int i;
};

vec4 atlasAt(View v, vec2 local) { return texture(atlasTex, (v.tile + clamp(local, 0.02, 0.98)) / GRID); }
vec4 atlasCentre(View v) { return texture(atlasTex, (v.tile + 0.5) / GRID); }

void chip(View v, inout Look k) {
    float th = satan(v.lf.y, v.lf.x);
    float rr = 0.72 + 0.14 * sin(3.0 * th + v.ph) + 0.08 * sin(5.0 * th + 1.7 * v.ph);
    float r = length(v.lf);
    k.m = 1.0 - smoothstep(rr - 0.06, rr, r);
    k.thick = smoothstep(rr - 0.12 - (1.0 - v.fore) * 0.25, rr - 0.04, r) * 0.35;
    k.c = atlasAt(v, v.lf * 0.5 + 0.5);
}

void shard(View v, inout Look k) {
    float nn = 3.0 + floor(fract(v.ph * 0.37) * 3.0);
    float th = satan(v.lf.y, v.lf.x) + v.ph;
    float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
    float r = length(v.lf);
    k.m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
    k.thick = smoothstep(0.82 * rp - 0.1 - (1.0 - v.fore) * 0.35, 0.82 * rp - 0.02, r);
    k.c = atlasAt(v, v.lf * 0.5 + 0.5);
    k.c.rgb += 0.3 * k.thick * k.c.a; // the cut edge catches light
}

void leaf(View v, inout Look k) {
    float w = 0.42 * pow(max(1.0 - v.lf.y * v.lf.y, 0.0), 0.7);
    k.m = (1.0 - smoothstep(w - 0.05, w, abs(v.lf.x))) * (abs(v.lf.y) <= 1.0 ? 1.0 : 0.0);
    k.thick = smoothstep(w - 0.1, w - 0.02, abs(v.lf.x)) * 0.25;
    k.c = atlasAt(v, v.lf * 0.5 + 0.5);
    k.c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, v.lf.x);
    k.c.rgb += vec3(0.12, 0.14, 0.05) * exp(-v.lf.x * v.lf.x * 90.0) * k.c.a; // the midrib
}

// Coordinates along and across the direction of motion, in units of the drawn size.
vec2 alongMotion(View v, vec2 still) {
    vec2 e = v.spd > 1e-4 ? v.vP / v.spd : still;
    return vec2(dot(v.dp, e), e.x * v.dp.y - e.y * v.dp.x) / v.sz;
}

// A clear body with a rim that reflects the room and a white highlight; it shades itself.
void droplet(View v, vec3 env, inout Look k) {
    vec2 q = alongMotion(v, vec2(0.0, -1.0));
    q.x /= 1.0 + mStretch * v.spd * 8.0 + v.blurLen;
    float r = length(q);
    k.m = 1.0 - smoothstep(0.85, 1.0, r);
    vec3 body = unpm(atlasCentre(v), vec3(0.6));
    vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
    float fr = pow(1.0 - nd.z, 3.0);
    vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
    col += specular(nd, 50.0) * 1.6;
    k.c = vec4(col, 0.85 + 0.15 * fr);
    k.n = nd;
    k.dif = 1.0;
    k.backside = 1.0;
}

void gasPuff(View v, inout Look k) {
    float rot = v.age * (0.6 + 0.4 * fract(v.ph));
    vec2 o1 = vec2(cos(v.ph + rot), sin(v.ph + rot)) * 0.45;
    vec2 o2 = vec2(cos(1.7 * v.ph - rot), sin(1.7 * v.ph - rot)) * 0.4;
    float r = length(v.l);
    vec2 d1 = v.l - o1, d2 = v.l - o2;
    k.m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(d1, d1) * 3.0) + 0.6 * exp(-dot(d2, d2) * 3.5)) * 0.32;
    k.c = vec4(unpm(atlasAt(v, v.l * 0.15 + 0.5), vec3(0.5)), 1.0);
    k.emissive = mAdditive;
}

void lightPoint(View v, inout Look k) {
    float r = length(v.l);
    float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(v.ph)) + v.ph * 5.0);
    float rays = exp(-abs(v.l.x) * 22.0) * exp(-v.l.y * v.l.y * 1.5) +
                 exp(-abs(v.l.y) * 22.0) * exp(-v.l.x * v.l.x * 1.5);
    k.m = (exp(-r * r * 14.0) + rays * 0.5) * mix(1.0, tw, mTwinkle);
    k.c = vec4(mix(unpm(atlasCentre(v), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
    k.emissive = 1.0;
}

// A tapered streak with a bright head that cools from white through orange to red.
void spark(View v, inout Look k) {
    vec2 q = alongMotion(v, vec2(0.0, 1.0));
    float len = 1.0 + mStretch * v.spd * 14.0 + v.blurLen;
    float along = clamp(q.x / len, -1.0, 0.3);
    k.m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
    k.m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + v.ph * 7.0), mTwinkle);
    float cool = smoothstep(0.0, 1.0, v.age / max(mLife, 1e-3));
    vec3 hot = mix(unpm(atlasCentre(v), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
    k.c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
    k.emissive = 1.0;
}

void grain(View v, inout Look k) {
    k.m = 1.0 - smoothstep(0.7, 1.0, length(v.l));
    k.c = vec4(unpm(atlasCentre(v), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(float(v.i), 3.0))), 1.0);
}

// Axis-aligned and blinking off for a fifteenth of a second at random; false while it is off.
bool digitalPixel(View v, inout Look k) {
    if (h21(vec2(float(v.i), floor(ptime * 15.0))) < 0.18)
        return false;
    vec2 lq = v.dp / v.sz;
    float box = max(abs(lq.x), abs(lq.y));
    k.m = box <= 0.7 ? 1.0 : 0.0;
    k.thick = box >= 0.55 ? 0.4 : 0.0;
    k.c = atlasAt(v, lq * 0.5 + 0.5);
    return true;
}

vec3 lit(vec4 c, Look k, vec3 env, float height) {
    vec3 alb = unpm(c, vec3(0.5));
    float nearFloor = exp(-max(height - 0.03, 0.0) * 10.0);
    vec3 floorBounce = unpm(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25 * nearFloor;
    vec3 col = alb * (0.34 + 0.8 * k.dif) * k.backside + env * alb * 0.45 + floorBounce * alb;
    col = mix(col, col * 0.55, k.thick); // the side face is in shade
    if (mShape == 1 || mShape == 3 || mShape == 8)
        col += specular(k.n, 40.0) * 0.8;
    return col;
}

struct Layers {
    vec4 front, back;
    vec3 glowF, glowB;
    float floorShadow;
};

void addPiece(int i, vec2 P, vec3 env, inout Layers layers) {
    ivec2 texel = ivec2(i, 0);
    vec4 s0 = texelFetch(s0Tex, texel, 0);
    vec4 s2 = texelFetch(s2Tex, texel, 0);
    vec4 s3 = texelFetch(s3Tex, texel, 0);
    Reach r = reachOf(s0, s2, s3);
    float persp = r.persp, sz0 = r.sz0, ext = r.ext;
    vec2 cp = r.cp;
    View v;
    v.i = i;
    v.vP = r.vP;
    v.spd = r.spd;
    vec2 dp0 = P - cp;

    float hgt = s0.y - 0.03;
    if (hgt < 0.2 && uv.y < 0.08) {
        vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
        float alive = texelFetch(s1Tex, texel, 0).x >= 0.001 ? 1.0 : 0.0;
        float spread = exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6));
        float shadow = spread * exp(-max(hgt, 0.0) * 12.0) * alive * 0.5;
        layers.floorShadow = max(layers.floorShadow, shadow);
    }
    if (dot(dp0, dp0) > ext * ext)
        return;
    vec4 s1 = texelFetch(s1Tex, texel, 0);
    float life = s1.x;
    if (life <= 0.0)
        return;

    v.age = (1.0 - life) * mLife;
    v.ph = s2.y;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    v.sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
    vec2 flutter = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * v.age + v.ph), 0.0) * persp;
    v.dp = dp0 - flutter;
    // One frame of shutter stretches the piece along its motion.
    v.blurLen = v.spd * lastDt * 0.5 / max(v.sz, 1e-4);
    if (v.spd > 1e-4 && mShape != 3 && mShape != 6) {
        vec2 e = v.vP / v.spd;
        v.dp -= e * dot(v.dp, e) * (1.0 - 1.0 / (1.0 + v.blurLen));
    }
    if (mQuant > 0.5) {
        float q = max(v.sz, 0.004);
        v.dp = P - (floor(cp / q) + 0.5) * q;
    }

    float wobble = mFlutW > 0.0 ? 1.0 : 0.0;
    float ang = s1.z + wobble * 0.7 * sin(mFlutW * v.age + v.ph * 1.3);
    float tilt = s3.z + wobble * 0.9 * sin(mFlutW * 0.7 * v.age + v.ph);
    float ct = cos(tilt);
    v.fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2); // leaves glide mostly face-on
    float ca = cos(ang), sa = sin(ang);
    v.l = vec2(ca * v.dp.x + sa * v.dp.y, -sa * v.dp.x + ca * v.dp.y) / v.sz;
    v.lf = vec2(v.l.x / v.fore, v.l.y);
    v.tile = vec2(float(i % 12), float(i / 12));

    Look k;
    k.n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
    k.dif = abs(dot(k.n, Lk));
    k.backside = ct < 0.0 ? 0.62 : 1.0;
    k.m = 0.0;
    k.emissive = 0.0;
    k.thick = 0.0;
    k.c = vec4(0.0);
    if (mShape == 0)
        chip(v, k);
    else if (mShape == 1)
        shard(v, k);
    else if (mShape == 2)
        leaf(v, k);
    else if (mShape == 3)
        droplet(v, env, k);
    else if (mShape == 4)
        gasPuff(v, k);
    else if (mShape == 5)
        lightPoint(v, k);
    else if (mShape == 6)
        spark(v, k);
    else if (mShape == 7)
        grain(v, k);
    else if (!digitalPixel(v, k))
        return;

    if (k.emissive < 0.5 && mShape != 3) {
        vec3 col = lit(k.c, k, env, s0.y);
        k.c = vec4(min(col, vec3(1.0)) * k.c.a, k.c.a);
    }
    k.c.rgb *= 0.72 + 0.56 * fract(v.ph * 3.17); // every piece a little brighter or darker
    if (mShape == 4) {
        float grow = 1.0 + mExpand * (1.0 - life);
        k.m /= grow * grow; // gas keeps its mass as it grows
    }
    if (mShape == 5)
        k.m += 0.18 / (1.0 + dot(v.l, v.l) * 10.0);
    // The edges melt into a blur while it fades.
    float rb = length(v.lf);
    float blob = exp(-rb * rb * 1.6) * 0.85;
    k.m = mix(k.m, min(k.m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);
    float dz = s3.x;
    k.m *= 1.0 - clamp(abs(dz) * 0.35, 0.0, 0.6) * 0.35; // out of focus near and far
    if (dz > 0.0)
        k.c.rgb *= 1.0 - clamp(dz * 0.18, 0.0, 0.45);
    k.m *= smoothstep(0.0, 0.3, life) / (1.0 + v.blurLen * 0.3);
    if (k.m <= 0.001)
        return;

    bool inFront = dz < -0.05;
    if (k.emissive > 0.0) {
        vec3 glow = k.c.rgb * k.m * k.emissive;
        if (inFront)
            layers.glowF += glow;
        else
            layers.glowB += glow;
        k.c *= 1.0 - k.emissive;
    }
    vec4 c = k.c * k.m;
    if (inFront)
        layers.front = c + layers.front * (1.0 - c.a);
    else
        layers.back = c + layers.back * (1.0 - c.a);
}

vec4 over(vec4 top, vec4 below) { return top + below * (1.0 - top.a); }

vec4 glowLayer(vec3 glow) { return vec4(glow, clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0)); }

// The light bounced from the picture around this pixel; it does not depend on the piece.
vec3 environment() {
    vec2 ex = vec2(0.05 / aspect, 0.0), ey = vec2(0.0, 0.05);
    vec4 envS =
        texture(fxTex, uv + ex) + texture(fxTex, uv - ex) + texture(fxTex, uv + ey) + texture(fxTex, uv - ey);
    return unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
}

Layers noPieces() { return Layers(vec4(0.0), vec4(0.0), vec3(0.0), vec3(0.0), 0.0); }

vec2 aspectPosition() { return vec2(uv.x * aspect, uv.y); }

// The layers over and under the effect's picture f, kept valid premultiplied colour.
vec4 composite(vec4 f, Layers layers) {
    vec4 behind = over(layers.back, glowLayer(layers.glowB));
    behind = over(behind, vec4(0.0, 0.0, 0.0, layers.floorShadow)); // darkens only what is behind it
    vec4 res = over(f, behind);                                      // the effect covers pieces behind it
    vec4 o = over(over(layers.front, glowLayer(layers.glowF)), res);
    float a = clamp(o.a, 0.0, 1.0);
    return vec4(clamp(o.rgb, vec3(0.0), vec3(a)), a);
}

void main() {
#ifndef DEBRIS_SHAPE
    fragColor = composite(texture(fxTex, uv), noPieces());
#else
    Layers layers = noPieces();
    ivec2 tile = min(ivec2(uv * outputSize / tileSize), textureSize(binsTex, 0) - 1);
    uvec3 bins = texelFetch(binsTex, tile, 0).xyz;
    vec2 P = aspectPosition();
    vec3 env = environment();
    // One loop over all three words with its test at the end: a driver that runs a loop body once
    // under a mask before its first test then pays for no piece that is not there.
    do {
        int word = bins.x != 0u ? 0 : (bins.y != 0u ? 1 : 2);
        uint bits = bins[word];
        bins[word] = bits & (bits - 1u);
        if (bits != 0u)
            addPiece(word * 32 + findLSB(bits), P, env, layers);
    } while (bins != uvec3(0u));
    fragColor = composite(texture(fxTex, uv), layers);
#endif
}

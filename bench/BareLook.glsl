// The woven-light look's own arithmetic and nothing else: its two simplex noises, the value noise,
// the band hash, and the strand width and dash rules, with no texture read and no framework around
// it. A main pass of the look cannot cost less than this.
in vec2 uv;
uniform float Density;
uniform float Width;
uniform float Glow;
uniform float Dash;
uniform float Speed;

void main()
{
    vec2 P = toP(uv);
    float t = time * Speed;
    float psi = 0.6 * snoise(vec3(2.2 * P, 0.25 * t)) + 0.2 * snoise(vec3(5.0 * P + 3.0, 0.4 * t))
              + 0.15 * P.x;
    float phi = psi * Density;
    float d = abs(fract(phi) - 0.5) / max(fwidth(phi), 1e-5);
    float wpx = 0.3 + 2.0 * Width;
    float core = 1.0 - smoothstep(wpx - 0.6, wpx + 0.6, d);
    float halo = exp(-d / (1.0 + 5.0 * Glow)) * Glow * 0.6;
    vec3 band = hash32(vec2(floor(phi), 5.1));
    float dashNoise = vnoise(14.0 * P + 40.0 * band.xy - t * vec2(1.5, 0.5));
    float th = (core + halo) * smoothstep(0.8 * Dash - 0.06, 0.8 * Dash + 0.06, dashNoise);
    fragColor = vec4(band * th, th);
}

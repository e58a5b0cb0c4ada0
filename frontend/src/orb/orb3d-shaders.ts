// The orb is a per-pixel ray marcher; the halo and the ink outline are analytic.
// Two draws, no buffers: the halo alone over the whole canvas, then the whole
// picture (surface over ink over halo) over a polygon around the sphere's
// bounds, which replaces those pixels. Every pixel comes out as one pass over
// the whole canvas would draw it, but only the polygon pays for the march: a
// software renderer runs the shader's branches for every pixel, taken or not,
// and most of the canvas is halo.

/** Vertices 0, 1, 2 become (-1, -1), (3, -1), (-1, 3): one triangle over the whole canvas. */
export const VERTEX_SHADER = `#version 300 es
void main() {
  int i = gl_VertexID;
  vec2 v = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(2.0 * v - 1.0, 0.0, 1.0);
}
`;

/** Sides of the polygon drawn around the sphere's bounds. */
export const BOUNDS_SIDES = 16;

// The camera and the sphere's bounds, shared by the stages. FOCAL: tan of half
// the vertical field of view (a unit sphere spans about 55% of the height).
const CAMERA = `
const float FOCAL = 0.445;
const vec3 RO = vec3(0.0, 0.0, 4.2);

// One pixel at the sphere's front, so the outline keeps a constant screen width.
float pixelWorld(float R, float H) {
  return 2.0 * FOCAL * (4.2 - R) / H;
}

// No ray that misses this sphere about the centre meets the surface or its outline.
float boundRadius(float R, float H) {
  float px = pixelWorld(R, H);
  return R * (1.0 + uWobble * (1.0 + uLumpDetail) * 1.25) + uOutlinePx * px + px;
}
`;

/**
 * A fan of vertices (the centre, then BOUNDS_SIDES + 1 around) whose polygon
 * holds the bounding sphere's outline on the canvas, a pixel to spare.
 */
export const BOUNDS_VERTEX_SHADER = `#version 300 es
uniform vec2 uResolution;
uniform float uRadius;
uniform float uWobble;
uniform float uLumpDetail;
uniform float uOutlinePx;
${CAMERA}
void main() {
  int i = gl_VertexID;
  float H = uResolution.y;
  float bound = boundRadius(uRadius, H);
  // The tangent rays' slope, in the units of the fragment stage's uv (canvas heights).
  float reach = bound / sqrt(dot(RO, RO) - bound * bound) / (2.0 * FOCAL) + 1.0 / H;
  float angle = float(i - 1) * 6.28318530718 / ${BOUNDS_SIDES}.0;
  vec2 corner = i == 0 ? vec2(0.0) : vec2(cos(angle), sin(angle)) * reach / cos(3.14159265359 / ${BOUNDS_SIDES}.0);
  gl_Position = vec4(2.0 * corner * H / uResolution, 0.0, 1.0);
}
`;

// haloAlpha in orb3d-math works the halo out as this does: the canvas is clipped to where it shows.
const HALO = `
// The halo, from the ray's closest approach to the centre.
float haloAlpha(vec3 rd, float R) {
  float b = dot(RO, rd);
  float closest = sqrt(max(dot(RO, RO) - b * b, 0.0));
  float gap = max(closest - R, 0.0) / R;
  float tight = exp(-10.0 * gap / uGlowSpread);
  float wide = exp(-3.2 * gap / uGlowSpread);
  return (0.30 * tight + 0.11 * wide) * (0.3 + 0.7 * uGlow) * uGlowIntensity;
}

vec3 rayThrough(vec2 fragment) {
  vec2 uv = (fragment - 0.5 * uResolution) / uResolution.y;
  return normalize(vec3(2.0 * FOCAL * uv.x, 2.0 * FOCAL * uv.y, -1.0));
}
`;

/** The halo alone, as the whole picture has it where no ray comes near the sphere. */
export const HALO_FRAGMENT_SHADER = `#version 300 es
precision highp float;

uniform vec2 uResolution;
uniform float uRadius;
uniform float uGlow;
uniform float uWobble;
uniform float uLumpDetail;
uniform float uOutlinePx;
uniform vec3 uGlowColor;
uniform float uGlowIntensity;
uniform float uGlowSpread;

out vec4 fragColor;
${CAMERA}${HALO}
void main() {
  float alpha = haloAlpha(rayThrough(gl_FragCoord.xy), uRadius);
  fragColor = vec4(uGlowColor * alpha, alpha);
}
`;

export const FRAGMENT_SHADER = `#version 300 es
precision highp float;

uniform vec2 uResolution;
uniform float uTime;
uniform float uRadius;
uniform float uGlow;
uniform float uWobble;
uniform vec3 uBase;
uniform vec3 uTop;
uniform vec3 uBottom;
uniform vec3 uShadow;
uniform vec3 uEdge;
uniform vec3 uInk;
uniform vec3 uGlowColor;
uniform float uLumpFreq;
uniform float uLumpDetail;
uniform float uMorphSpeed;
uniform float uRotationSpeed;
uniform float uOpacity;
uniform float uEdgeTranslucency;
uniform float uGloss;
uniform float uOutlinePx;
uniform float uEdgeBand;
uniform float uEdgeBandOpacity;
uniform float uGlowIntensity;
uniform float uGlowSpread;

out vec4 fragColor;
${CAMERA}${HALO}
vec3 gradient(vec3 p) {
  vec3 q = vec3(dot(p, vec3(127.1, 311.7, 74.7)), dot(p, vec3(269.5, 183.3, 246.1)), dot(p, vec3(113.5, 271.9, 124.6)));
  return -1.0 + 2.0 * fract(sin(q) * 43758.5453123);
}

float corner(vec3 i, vec3 f, vec3 k) {
  return dot(gradient(i + k), f - k);
}

float noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  vec3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float x00 = mix(corner(i, f, vec3(0, 0, 0)), corner(i, f, vec3(1, 0, 0)), u.x);
  float x10 = mix(corner(i, f, vec3(0, 1, 0)), corner(i, f, vec3(1, 1, 0)), u.x);
  float x01 = mix(corner(i, f, vec3(0, 0, 1)), corner(i, f, vec3(1, 0, 1)), u.x);
  float x11 = mix(corner(i, f, vec3(0, 1, 1)), corner(i, f, vec3(1, 1, 1)), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

vec3 rotateY(vec3 v, float a) {
  float c = cos(a);
  float s = sin(a);
  return vec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// Sampled on the unit direction, so the lumps scale with the radius. The main
// layer moves only through bounded sines and a turn, so it keeps its precision
// however long the orb runs.
float lumps(vec3 dir) {
  float tau = uTime * uMorphSpeed;
  vec3 drift = 0.9 * vec3(sin(0.21 * tau), cos(0.17 * tau), sin(0.13 * tau));
  vec3 q = rotateY(dir, uTime * 0.08 * uRotationSpeed);
  float F = uLumpFreq;
  return noise(F * q + drift) + uLumpDetail * noise(1.94 * F * q - drift.zxy + vec3(0.0, 0.05 * tau, 0.0));
}

float surface(vec3 p) {
  float len = length(p);
  return len - uRadius * (1.0 + uWobble * lumps(p / max(len, 0.0001)));
}

vec3 surfaceNormal(vec3 p) {
  const float h = 0.004;
  return normalize(vec3(
    surface(p + vec3(h, 0, 0)) - surface(p - vec3(h, 0, 0)),
    surface(p + vec3(0, h, 0)) - surface(p - vec3(0, h, 0)),
    surface(p + vec3(0, 0, h)) - surface(p - vec3(0, 0, h))
  ));
}

vec3 shade(vec3 n, vec3 rd) {
  vec3 keyDir = normalize(vec3(-0.55, 0.85, 0.75));
  vec3 fillDir = normalize(vec3(0.7, -0.45, 0.55));
  float ndv = clamp(dot(n, -rd), 0.0, 1.0);
  float fresnel = pow(1.0 - ndv, 3.0);

  float up = 0.5 * n.y + 0.5;
  vec3 env = mix(uBase, uTop, smoothstep(0.45, 1.0, up));
  env = mix(uBottom, env, smoothstep(0.0, 0.42, up));

  float key = clamp(0.5 * dot(n, keyDir) + 0.5, 0.0, 1.0);
  float fill = clamp(0.5 * dot(n, fillDir) + 0.5, 0.0, 1.0);

  vec3 col = mix(uBase, env, 0.45 + 0.4 * fresnel);
  col *= mix(uShadow, vec3(1.0, 0.95, 0.98), key) * (0.6 + 0.4 * key);
  col += 0.12 * fill * env;

  float s1 = max(dot(n, normalize(keyDir - rd)), 0.0);
  vec3 highlights = vec3(0.9 * pow(s1, 160.0) + 0.12 * pow(s1, 5.0));
  vec3 accent = normalize(vec3(0.85, 0.7, 0.35));
  highlights += vec3(0.22 * pow(max(dot(n, normalize(accent - rd)), 0.0), 140.0));
  highlights += uTop * 0.10 * pow(max(dot(n, normalize(fillDir - rd)), 0.0), 40.0);
  col += highlights * uGloss;

  col += 0.3 * fresnel * env;

  // The bands widen in the lumps' valleys, where the surface turns away sooner.
  float band = uEdgeBand;
  float mid = 1.0 - smoothstep(band + 0.03, band + 0.15, ndv);
  float ink = 1.0 - smoothstep(band - 0.07, band, ndv);
  col = mix(col, mix(col, uEdge, 0.3), mid * uEdgeBandOpacity / 0.92);
  col = mix(col, uEdge, ink * uEdgeBandOpacity);
  return col;
}

void main() {
  float H = uResolution.y;
  vec3 rd = rayThrough(gl_FragCoord.xy);
  float R = uRadius;
  float px = pixelWorld(R, H);
  float w = uOutlinePx * px;
  float b = dot(RO, rd);

  float coverage = 0.0;
  float outline = 0.0;
  vec3 color = vec3(0.0);

  float bound = boundRadius(R, H);
  float disc = b * b - (dot(RO, RO) - bound * bound);
  if (disc > 0.0) {
    float root = sqrt(disc);
    float tNear = -b - root;
    float tFar = -b + root;
    if (tFar > 0.0) {
      float t = max(tNear, 0.0);
      float dMin = 1e9;
      float tMin = t;
      bool hit = false;
      // Under-steps: the lumpy distance can overestimate near the lumps' crests.
      for (int i = 0; i < 64; i++) {
        float d = surface(RO + t * rd);
        if (d < dMin) {
          dMin = d;
          tMin = t;
        }
        if (d < 0.0015) {
          hit = true;
          break;
        }
        t += 0.55 * d;
        if (t > tFar) break;
      }
      coverage = hit ? 1.0 : 1.0 - smoothstep(0.0, 1.4 * px, dMin);
      outline = hit ? 0.0 : 1.0 - smoothstep(w - px, w + px, dMin);
      if (coverage > 0.0) {
        vec3 n = surfaceNormal(RO + tMin * rd);
        color = shade(n, rd);
        float ndv = clamp(dot(n, -rd), 0.0, 1.0);
        coverage *= uOpacity * mix(1.0, 1.0 - uEdgeTranslucency, pow(1.0 - ndv, 4.0));
      }
    }
  }

  // Premultiplied: the surface over the ink over the halo.
  float alpha = coverage;
  vec3 c = color * coverage;
  float inkAlpha = outline * (1.0 - alpha);
  c += uInk * inkAlpha;
  alpha += inkAlpha;
  float glowAlpha = haloAlpha(rd, R) * (1.0 - alpha);
  c += uGlowColor * glowAlpha;
  alpha += glowAlpha;
  fragColor = vec4(c, alpha);
}
`;

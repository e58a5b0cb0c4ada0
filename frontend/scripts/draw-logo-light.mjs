// Draws src/assets/logo_light.png, the bitmap form of the logo for light
// backgrounds: a violet orb with a soft halo on a transparent ground.
// Run with `node scripts/draw-logo-light.mjs`; the result is committed.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const WIDTH = 514;
const HEIGHT = 515;

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

const mix = (a, b, t) => a + (b - a) * t;
const smooth = (edge0, edge1, x) => {
  const t = Math.min(1, Math.max(0, (x - edge0) / (edge1 - edge0)));
  return t * t * (3 - 2 * t);
};

const cx = WIDTH / 2;
const cy = HEIGHT / 2;
const orbRadius = 150;
const ringRadius = 178;
const haloRadius = 256;

function pixel(x, y) {
  const d = Math.hypot(x - cx, y - cy);
  // Halo.
  let r = 168,
    g = 169,
    b = 255;
  let a = 0.45 * (1 - smooth(orbRadius, haloRadius, d));
  // Ring.
  const ring = 1 - smooth(2.5, 4.5, Math.abs(d - ringRadius));
  if (ring > 0) {
    r = mix(r, 230, ring);
    g = mix(g, 135, ring);
    b = mix(b, 216, ring);
    a = Math.max(a, 0.7 * ring);
  }
  // Orb, lit from the upper left.
  const inside = 1 - smooth(orbRadius - 1, orbRadius + 1, d);
  if (inside > 0) {
    const light = Math.hypot(x - (cx - 55), y - (cy - 60)) / (orbRadius * 1.7);
    const t = Math.min(1, light);
    const or = t < 0.4 ? mix(232, 137, t / 0.4) : mix(137, 98, (t - 0.4) / 0.6);
    const og = t < 0.4 ? mix(228, 122, t / 0.4) : mix(122, 36, (t - 0.4) / 0.6);
    const ob = t < 0.4 ? mix(255, 255, t / 0.4) : mix(255, 241, (t - 0.4) / 0.6);
    r = mix(r, or, inside);
    g = mix(g, og, inside);
    b = mix(b, ob, inside);
    a = mix(a, 1, inside);
  }
  return [r, g, b, a * 255].map((v) => Math.round(Math.min(255, Math.max(0, v))));
}

const raw = Buffer.alloc((WIDTH * 4 + 1) * HEIGHT);
for (let y = 0; y < HEIGHT; y++) {
  const row = y * (WIDTH * 4 + 1);
  raw[row] = 0;
  for (let x = 0; x < WIDTH; x++) raw.set(pixel(x + 0.5, y + 0.5), row + 1 + x * 4);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(WIDTH, 0);
header.writeUInt32BE(HEIGHT, 4);
header.set([8, 6, 0, 0, 0], 8);

const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk("IHDR", header),
  chunk("IDAT", deflateSync(raw, { level: 9 })),
  chunk("IEND", Buffer.alloc(0)),
]);
writeFileSync(new URL("../src/assets/logo_light.png", import.meta.url), png);

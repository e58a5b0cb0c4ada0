// Draws the outlines of the onboarding's two letterings into
// src/views/settings/onboarding/lettering-outlines.json (committed; letterings.ts gives them their
// timings). Each stroke below is the centre line a pen follows, one sub-path a pen stroke; its
// outline is the closed edge of the ink that pen leaves. The lettering fills each outline with the
// non-zero rule, so a letter's counter stays open and ink that crosses ink stays ink: filling the
// centre lines themselves would close every curve into a blob. Run with
// `node scripts/draw-letterings.mjs` after changing a centre line.
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import ClipperLib from "clipper-lib";
import { svgPathProperties } from "svg-path-properties";

/** Upright letters on a baseline, slanted as a hand writes them and moved right by `shift`, to the middle of the view box. */
export const CENTRE_LINES = {
  greeting: {
    shift: 16,
    baseline: 125,
    pen: 12,
    strokes: [
      // H
      "M52 27 C51 60 50 95 49 125",
      "M108 27 C107 60 106 95 105 125 M50 77 C70 75 88 74 106 73",
      // e
      "M124 103 C140 104 160 100 165 90 C170 78 158 73 148 74 C132 75 122 90 123 104 C124 118 136 126 150 125 C160 124 168 119 173 113",
      // l, l
      "M196 25 C193 60 191 95 191 112 C191 121 196 125 206 123",
      "M228 25 C225 60 223 95 223 112 C223 121 228 125 238 123",
      // o
      "M280 79 C264 77 250 90 250 104 C250 118 262 126 275 125 C290 124 300 112 300 99 C300 86 292 79 280 79",
    ],
  },
  welcome: {
    shift: 24,
    baseline: 128,
    pen: 11,
    strokes: [
      // W
      "M54 32 C62 65 70 100 80 127 C90 100 102 70 112 52 C122 75 134 105 144 127 C154 95 166 62 176 32",
      // e
      "M174 108 C189 109 208 105 213 95 C217 84 206 80 197 81 C182 82 173 95 174 108 C175 121 186 128 199 127 C208 126 216 122 221 116",
      // l
      "M240 30 C237 63 235 97 235 114 C235 123 240 128 250 126",
      // c
      "M306 92 C300 84 292 81 284 82 C270 84 262 96 263 108 C264 121 275 128 288 127 C296 126 303 122 308 117",
      // o
      "M348 82 C333 81 322 94 322 107 C322 120 333 128 345 127 C359 126 368 115 368 102 C368 90 360 82 348 82",
      // m
      "M385 82 C386 97 386 112 385 127 M386 96 C391 86 399 81 407 82 C416 83 419 91 419 100 C419 109 419 118 419 127 M419 98 C424 87 432 81 440 82 C449 83 453 91 453 101 C453 110 453 119 453 127",
      // e
      "M470 108 C485 109 504 105 509 95 C513 84 502 80 493 81 C478 82 469 95 470 108 C471 121 482 128 495 127 C504 126 512 122 517 116",
      // ! and its dot
      "M538 32 C537 58 536 84 534 106",
      "M532 126 C533 127 534 127 535 126",
    ],
  },
};

const SLANT = Math.tan((8 * Math.PI) / 180);
// View box units between the centre line's samples.
const STEP = 2;
// Clipper works on integers: hundredths of a view box unit.
const SCALE = 100;

function sample(subpath, { baseline, shift }) {
  const path = new svgPathProperties(subpath);
  const length = path.getTotalLength();
  const count = Math.max(2, Math.ceil(length / STEP));
  return Array.from({ length: count + 1 }, (_, i) => {
    const { x, y } = path.getPointAtLength((length * i) / count);
    return { X: Math.round((x + shift + (baseline - y) * SLANT) * SCALE), Y: Math.round(y * SCALE) };
  });
}

const distance = (a, b) => Math.hypot(a.X - b.X, a.Y - b.Y);

// The ink's edges begin where the pen sets down, on its left, and run the way the pen moves, so
// that the lettering's outline is drawn in the order the letter is written: the contour round the
// pen's first point first, from the point nearest the pen's left side. Turning every contour of
// a stroke round together keeps each counter a hole under the non-zero rule.
function inWritingOrder(contours, pen, radius) {
  const [first, next] = pen;
  const along = { X: next.X - first.X, Y: next.Y - first.Y };
  const length = Math.hypot(along.X, along.Y) || 1;
  const left = { X: first.X + (along.Y / length) * radius, Y: first.Y - (along.X / length) * radius };
  const nearest = (contour) => Math.min(...contour.map((point) => distance(point, left)));
  const ordered = [...contours].sort((a, b) => nearest(a) - nearest(b));
  const outer = ordered[0];
  const start = outer.findIndex((point) => distance(point, left) === nearest(outer));
  ordered[0] = [...outer.slice(start), ...outer.slice(0, start)];
  const step = { X: ordered[0][1].X - ordered[0][0].X, Y: ordered[0][1].Y - ordered[0][0].Y };
  if (step.X * along.X + step.Y * along.Y >= 0) return ordered;
  return ordered.map((contour, i) => (i === 0 ? [contour[0], ...contour.slice(1).reverse()] : [...contour].reverse()));
}

// A contour's points are close enough on its curves to read as a curve; the cleaning has left
// only the ends of its straight runs.
function closedPath(points) {
  const xy = ({ X, Y }) => `${Math.round(X / (SCALE / 10)) / 10} ${Math.round(Y / (SCALE / 10)) / 10}`;
  return `M${points.map(xy).join(" ")} Z`;
}

function outline(stroke, hand) {
  const pens = stroke.split(/(?=M)/).map((subpath) => sample(subpath, hand));
  const offset = new ClipperLib.ClipperOffset(2, 0.15 * SCALE);
  for (const pen of pens) offset.AddPath(pen, ClipperLib.JoinType.jtRound, ClipperLib.EndType.etOpenRound);
  const ink = new ClipperLib.Paths();
  const radius = (hand.pen / 2) * SCALE;
  offset.Execute(ink, radius);
  const contours = ClipperLib.Clipper.CleanPolygons(ink, 0.1 * SCALE);
  return inWritingOrder(contours, pens[0], radius).map(closedPath).join(" ");
}

/** Each lettering's stroke outlines, in its order. */
export function outlines() {
  return Object.fromEntries(Object.entries(CENTRE_LINES).map(([name, hand]) => [name, hand.strokes.map((s) => outline(s, hand))]));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const target = fileURLToPath(new URL("../src/views/settings/onboarding/lettering-outlines.json", import.meta.url));
  writeFileSync(target, `${JSON.stringify(outlines(), null, 2)}\n`);
}

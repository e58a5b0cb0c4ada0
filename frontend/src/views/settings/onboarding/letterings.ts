export interface Stroke {
  d: string;
  /** Seconds. */
  delay: number;
  /** Seconds. */
  duration: number;
}

export interface Lettering {
  viewBox: string;
  label: string;
  strokes: Stroke[];
}

export const GREETING: Lettering = {
  viewBox: "0 0 384 153",
  label: "Hello",
  strokes: [
    { d: "M48 22 C46 60 44 95 41 128", delay: 0, duration: 0.5 },
    { d: "M104 22 C102 60 100 95 98 128 M43 76 C62 73 82 72 101 70", delay: 0.55, duration: 0.38 },
    { d: "M128 96 C148 96 168 89 166 77 C164 65 138 67 132 85 C126 105 143 125 173 119", delay: 0.98, duration: 0.35 },
    { d: "M190 119 C205 101 220 61 217 31 C214 13 195 21 195 51 C195 86 200 116 220 121", delay: 1.2, duration: 0.35 },
    { d: "M236 119 C251 101 266 61 263 31 C260 13 241 21 241 51 C241 86 246 116 266 121", delay: 1.6, duration: 0.42 },
    { d: "M304 80 C284 80 279 120 304 122 C329 124 334 82 304 80 C319 78 334 76 349 70", delay: 2.05, duration: 0.12 },
  ],
};

export const WELCOME: Lettering = {
  viewBox: "0 0 667 156",
  label: "Welcome!",
  strokes: [
    { d: "M30 30 C40 70 50 110 60 125 C70 95 80 70 90 60 C100 80 110 110 120 125 C130 90 140 55 150 30", delay: 0, duration: 0.4 },
    { d: "M165 95 C185 95 205 88 203 76 C201 64 175 66 169 84 C163 104 180 124 210 118", delay: 0.25, duration: 0.25 },
    { d: "M225 118 C240 100 255 60 252 30 C249 12 230 20 230 50 C230 85 235 115 255 120", delay: 0.5, duration: 0.2 },
    { d: "M310 80 C295 70 270 85 275 105 C280 125 305 124 320 115", delay: 0.75, duration: 0.18 },
    { d: "M360 80 C340 80 335 120 360 122 C385 124 390 82 360 80", delay: 0.95, duration: 0.28 },
    {
      d: "M405 122 C408 100 410 85 412 78 C420 70 440 70 442 90 C444 105 443 115 443 122 M443 95 C446 75 470 68 478 85 C483 100 482 112 482 122",
      delay: 1.15,
      duration: 0.38,
    },
    { d: "M505 95 C525 95 545 88 543 76 C541 64 515 66 509 84 C503 104 520 124 550 118", delay: 1.45, duration: 0.25 },
    { d: "M600 25 C598 55 596 85 594 105", delay: 1.65, duration: 0.18 },
    { d: "M592 122 C594 124 596 124 597 122 C598 120 594 119 592 122", delay: 1.78, duration: 0.16 },
  ],
};

import type { Page } from "playwright-core";
import { afterAll, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import { glowClipOutset } from "@/orb/orb-glow";
import { glowShadow } from "@/orb/orb-math";
import { compareDrawings, emit, listenerCount, openWindow, sharedBrowser, type Reply } from "./harness";

// The round flat orb clips its disc's three blurred shadows to where its glow
// still shows (orb-glow), so that a frame repaints less of the page. The orb as
// the prompt renders it is drawn with its shadows whole, then clipped as the
// prompt's frames clip them: every pixel must match.

const browser = sharedBrowser();

const settings: Settings = {
  ...Settings.default(),
  pattern: { Static: { preset_id: 1, countdown_seconds: 0, rounds: 2 } },
  visuals: { fullscreen: false, visualization: { FlatOrbVisualization: { orb_animation_mode: "Default", orb_unevenness: 0 } } },
};
const replies: Record<string, Reply> = {
  load_settings: { value: settings },
  take_queued_breathing_pattern: { value: null },
  breath_cycle_preset_find_by_id: {
    byId: {
      "1": {
        value: { id: 1, label: "Calm", description: "", pattern: { inhale: 4, hold_in: 0, exhale: 4, hold_out: 0 }, is_builtin: true },
      },
    },
  },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 1, progress: 33 } } },
  "plugin:log|log": { value: null },
};

// Cells wide enough for the glow at its brightest; the wider one reaches the
// prompt's full-screen breakpoint, so its disc is the larger one.
const CELLS = { window: 620, "full screen": 800 };
const MAX_CHANNEL_DIFFERENCE = 3;

type Orb = { markup: string; sheets: string[] };

/** The orb's frame as the prompt renders it (its markup and style sheets), taken from the prompt with its clock stopped. */
async function orbMarkup(): Promise<Orb> {
  const page = await openWindow(browser.context, browser.url, "breathing_prompt", replies);
  await page.clock.pauseAt(new Date("2026-03-02T09:01:00Z"));
  await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
  await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
  await expect.poll(() => page.getByTestId("orb-clip").count()).toBe(1);
  const orb = await page.evaluate(() => ({
    markup: document.querySelector('[data-testid="orb-clip"]')!.parentElement!.outerHTML,
    sheets: Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]'), (link) => link.href),
  }));
  await page.close();
  return orb;
}

// Every drawing is a page's whole content, laid anew: the software rasterizer
// smooths edges a little differently where it draws only part of a page again,
// or elsewhere on it (up to 20 steps on the disc's rim, two orbs side by side).
let canvasPage: Page | undefined;
afterAll(() => canvasPage?.close());

/**
 * The orb's frame alone on an opaque backdrop in a cell of `cell` pixels, at this scale and glow,
 * its shadows clipped `outset` pixels past its box or whole: the cell's pixels as a PNG in base64,
 * and its disc's radius.
 */
async function drawn(orb: Orb, cell: number, scale: number, glow: number, outset?: number): Promise<{ png: string; radius: number }> {
  canvasPage ??= await browser.context.newPage();
  const page = canvasPage;
  await page.setViewportSize({ width: cell, height: cell });
  const links = orb.sheets.map((href) => `<link rel="stylesheet" href="${href}">`).join("");
  await page.setContent(
    `<!doctype html><html><head>${links}</head><body style="margin: 0"><div class="dark @container flex items-center justify-center"` +
      ` style="width: ${cell}px; height: ${cell}px; background: #16111f">${orb.markup}</div></body></html>`,
  );
  const radius = await page.evaluate(
    ({ scale, shadow, outset }) => {
      const part = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
      // Its text is no part of the glow.
      part("orb-count").style.visibility = "hidden";
      const clipped = outset !== null;
      Object.assign(part("orb-disc").style, { transform: `scale(${scale})`, boxShadow: shadow, inset: clipped ? `${outset}px` : "" });
      Object.assign(part("orb-clip").style, { overflow: clipped ? "hidden" : "", inset: clipped ? `${-outset}px` : "" });
      return part("orb-disc").offsetWidth / 2;
    },
    { scale, shadow: glowShadow(glow), outset: outset ?? null },
  );
  return { png: (await page.screenshot()).toString("base64"), radius };
}

describe("the round flat orb's glow", () => {
  const cases = Object.entries(CELLS).flatMap(([where, cell]) =>
    [0, 0.5, 1].flatMap((glow) => [0.5, 1].map((scale) => ({ where, cell, glow, scale }))),
  );

  it.each(cases)("is drawn as its whole shadows are: $where, glow $glow, disc scale $scale", async ({ cell, glow, scale }) => {
    const orb = await orbMarkup();
    // A page's first drawing may come before all that its style sheets bring.
    await drawn(orb, cell, scale, glow);
    const whole = await drawn(orb, cell, scale, glow);
    const clipped = await drawn(orb, cell, scale, glow, glowClipOutset(whole.radius, glow, scale));
    // Lit: apart from the backdrop's #16111f.
    const { largest, lit } = await compareDrawings(canvasPage!, whole.png, clipped.png, { width: cell, height: cell }, [0x16, 0x11, 0x1f]);
    // The glow lights a ring past the disc's edge, so the comparison covers it.
    expect(lit).toBeGreaterThan(Math.PI * (whole.radius * scale + 8) ** 2);
    expect(largest).toBeLessThanOrEqual(MAX_CHANNEL_DIFFERENCE);
  });
});

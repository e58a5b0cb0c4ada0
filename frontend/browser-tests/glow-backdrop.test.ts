import { describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import { compareDrawings, openWindow, sharedBrowser } from "./harness";

// The onboarding's two glows are drawn as gradients of the blurred discs they picture, not with a
// blur filter over round elements (which a software renderer runs again for every frame drawn over
// it): the picture must be the one the filter draws.

const browser = sharedBrowser();
const WINDOW = { width: 1224, height: 880 };
// The themes' backgrounds: oklch(100% 0 0) and oklch(14.5% 0 0).
const BACKGROUNDS: Record<string, [number, number, number]> = { light: [255, 255, 255], dark: [10, 10, 10] };
// The browser's blur is itself three box blurs standing for the Gaussian: a step of 255 or two off
// it in places, where the gradient follows the Gaussian.
const MAX_CHANNEL_DIFFERENCE = 4;

/** The glows as their look is described: circles in the brand colours under a 130 px blur. */
function blurredCircles(position: "top-right" | "bottom-left", opacity: number): string {
  const circle = (size: number, color: string, shift: string) =>
    `<div style="position: absolute; top: 0; right: 0; width: ${size}px; height: ${size}px; translate: ${shift};` +
    ` border-radius: 50%; background: var(${color}); filter: blur(130px)"></div>`;
  const group =
    position === "top-right"
      ? "top: 0; right: 0; transform-origin: top right; scale: 2"
      : "bottom: 0; left: 80px; transform-origin: bottom left; scale: 1.4";
  return (
    `<div style="position: absolute; inset: 0; overflow: hidden; opacity: ${opacity}">` +
    `<div style="position: absolute; width: 400px; height: 400px; ${group}">` +
    circle(400, "--color-primary-400", "0 0") +
    circle(200, "--color-primary-600", "50% -50%") +
    circle(200, "--color-primary-600", "100% 100%") +
    "</div></div>"
  );
}

describe("the onboarding's glow", () => {
  it.each(["light", "dark"])("is the picture of blurred circles, within 4 of 255 in each channel: %s", async (theme) => {
    const page = await openWindow(browser.context, browser.url, "settings", {
      load_settings: { value: { ...Settings.default(), completed_onboarding: false } },
      breath_cycle_preset_find_all: { value: [] },
    });
    await expect.poll(() => page.locator('[data-slot="glow-backdrop"]').count()).toBe(2);
    const drawn = await page.evaluate(() => ({
      glows: Array.from(document.querySelectorAll('[data-slot="glow-backdrop"]'), (glow) => glow.outerHTML).join(""),
      sheets: Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]'), (link) => link.href),
    }));
    await page.setViewportSize(WINDOW);
    const shot = async (glows: string) => {
      const links = drawn.sheets.map((href) => `<link rel="stylesheet" href="${href}">`).join("");
      await page.setContent(
        `<!doctype html><html><head>${links}</head><body style="margin: 0"><div class="${theme === "dark" ? "dark " : ""}bg-background"` +
          ` style="position: relative; overflow: hidden; width: ${WINDOW.width}px; height: ${WINDOW.height}px">${glows}</div></body></html>`,
      );
      // A page's first drawing may come before all that its style sheets bring.
      await page.screenshot();
      return (await page.screenshot()).toString("base64");
    };
    const asDrawn = await shot(drawn.glows);
    const described = await shot(blurredCircles("top-right", 0.2) + blurredCircles("bottom-left", 0.15));
    const { largest, lit } = await compareDrawings(page, asDrawn, described, WINDOW, BACKGROUNDS[theme]!);
    // The glow tints most of the window, so the comparison covers it.
    expect(lit).toBeGreaterThan((WINDOW.width * WINDOW.height) / 2);
    expect(largest).toBeLessThanOrEqual(MAX_CHANNEL_DIFFERENCE);
  });
});

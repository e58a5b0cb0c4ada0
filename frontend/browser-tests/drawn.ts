import type { Locator, Page } from "playwright-core";

// What a page draws, read back: colours as 8-bit sRGB and the pixels of a screenshot, and the
// WCAG contrast between a text's colour and the pixels it is drawn over.

export type Rgba = [number, number, number, number];
export interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A computed colour of an element as 8-bit sRGB and alpha, whatever colour space the style sheet wrote it in. */
export const colourOf = (locator: Locator, property: "color" | "backgroundColor" = "color"): Promise<Rgba> =>
  locator.evaluate((el, name) => {
    const context = document.createElement("canvas").getContext("2d", { willReadFrequently: true })!;
    context.fillStyle = getComputedStyle(el)[name];
    context.fillRect(0, 0, 1, 1);
    return [...context.getImageData(0, 0, 1, 1).data] as Rgba;
  }, property);

/** The drawn pixels of a region of the page, row by row, read back from a screenshot. */
export async function drawnPixels(page: Page, region: Region): Promise<Rgba[]> {
  const png = await page.screenshot({ clip: region });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d", { willReadFrequently: true })!;
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    return Array.from({ length: pixels.length / 4 }, (_, i) => [...pixels.slice(i * 4, i * 4 + 4)] as Rgba);
  }, png.toString("base64"));
}

const linear = (channel: number) => {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

export const luminance = ([r, g, b]: Rgba) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);

/** A colour with alpha drawn over an opaque one. */
export function over([r, g, b, a]: Rgba, under: Rgba): Rgba {
  const share = a / 255;
  return [r * share + under[0] * (1 - share), g * share + under[1] * (1 - share), b * share + under[2] * (1 - share), 255];
}

export function contrast(a: Rgba, b: Rgba): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

/** The lowest contrast of a text colour (with its alpha) against any of the pixels it is drawn over. */
export const lowestContrast = (text: Rgba, behind: Rgba[]) =>
  behind.reduce((lowest, pixel) => Math.min(lowest, contrast(over(text, pixel), pixel)), Infinity);

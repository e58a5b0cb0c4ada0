import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { bridgeScript, distDir } from "./harness";

describe("the build output the program embeds", () => {
  it("has one entry page loading one module script and one style sheet, with no inline script", async () => {
    const html = await readFile(join(distDir, "index.html"), "utf8");
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0]![1]).toMatch(/type="module"/);
    expect(scripts[0]![1]).toMatch(/crossorigin/);
    expect(scripts[0]![1]).toMatch(/src="\/assets\/index-[\w-]{8}\.js"/);
    expect(scripts[0]![2]!.trim()).toBe("");
    const sheets = [...html.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*>/g)];
    expect(sheets).toHaveLength(1);
    expect(sheets[0]![0]).toMatch(/href="\/assets\/index-[\w-]{8}\.css"/);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<title>Tolvi<\/title>/);
    expect(html).toMatch(/<div id="root"><\/div>/);
    expect(html).not.toMatch(/modulepreload/);
  });

  it("holds exactly the bundle, the style sheet, two logos and ten font files", async () => {
    const assets = (await readdir(join(distDir, "assets"))).sort();
    const strip = (name: string) => name.replace(/-[\w-]{8}(\.\w+)$/, "$1");
    expect(assets.map(strip).sort()).toEqual(
      [
        "index.js",
        "index.css",
        "logo.svg",
        "logo_light.png",
        "zain-latin-400-normal.woff2",
        "zain-latin-400-normal.woff",
        "zain-latin-700-normal.woff2",
        "zain-latin-700-normal.woff",
        "zain-arabic-400-normal.woff2",
        "zain-arabic-400-normal.woff",
        "zain-arabic-700-normal.woff2",
        "zain-arabic-700-normal.woff",
        "schibsted-grotesk-latin-wght-normal.woff2",
        "schibsted-grotesk-latin-ext-wght-normal.woff2",
      ].sort(),
    );
    expect(await readdir(distDir)).toEqual(["assets", "index.html"]);
  });

  it("builds the bridge script as one classic script that imports nothing", async () => {
    const script = await readFile(bridgeScript, "utf8");
    expect(script.startsWith("(function(){")).toBe(true);
    expect(script).not.toMatch(/\bimport\s*[({"']|\bexport\s/);
  });
});

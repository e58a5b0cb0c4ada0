import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { bridgeScript, distDir } from "./harness";

interface ScriptGraph {
  entry: string;
  /** Each script file under assets/ with its text. */
  files: Map<string, string>;
  statics: Map<string, string[]>;
  dynamic: Map<string, string[]>;
}

async function scriptGraph(): Promise<ScriptGraph> {
  const html = await readFile(join(distDir, "index.html"), "utf8");
  const entry = /src="\/assets\/([^"]+\.js)"/.exec(html)![1]!;
  const files = new Map<string, string>();
  for (const name of await readdir(join(distDir, "assets")))
    if (name.endsWith(".js")) files.set(name, await readFile(join(distDir, "assets", name), "utf8"));
  const statics = new Map<string, string[]>();
  const dynamic = new Map<string, string[]>();
  for (const [name, text] of files) {
    // The minifier writes a dynamic import's path in back quotes, a static one's in double quotes.
    const later = [...text.matchAll(/\bimport\(\s*[`"']\.\/([^`"']+\.js)[`"']\s*\)/g)].map((m) => m[1]!);
    const now = [...text.matchAll(/(?:\bfrom|\bimport)\s*["']\.\/([^"']+\.js)["']/g)].map((m) => m[1]!);
    statics.set(name, now);
    dynamic.set(name, later);
  }
  return { entry, files, statics, dynamic };
}

function reachable(graph: ScriptGraph, from: string[], throughDynamic: boolean): Set<string> {
  const seen = new Set<string>();
  const todo = [...from];
  while (todo.length > 0) {
    const name = todo.pop()!;
    if (seen.has(name)) continue;
    expect(graph.files.has(name), `${name} is a script of the build`).toBe(true);
    seen.add(name);
    todo.push(...graph.statics.get(name)!);
    if (throughDynamic) todo.push(...graph.dynamic.get(name)!);
  }
  return seen;
}

const carried = (graph: ScriptGraph, names: Set<string>, marker: string) =>
  [...names].some((name) => graph.files.get(name)!.includes(marker));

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

  it("holds the entry script and its chunks, one style sheet, two logos and ten font files", async () => {
    const assets = await readdir(join(distDir, "assets"));
    const strip = (name: string) => name.replace(/-[\w-]{8}(\.\w+)$/, "$1");
    const others = assets.filter((name) => !name.endsWith(".js")).map(strip);
    expect(others.sort()).toEqual(
      [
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
    const graph = await scriptGraph();
    expect(assets.filter((name) => name.endsWith(".js")).map(strip)).toContain("index.js");
    // Every chunk is one the entry script can reach: nothing is embedded that no page runs.
    expect([...reachable(graph, [graph.entry], true)].sort()).toEqual([...graph.files.keys()].sort());
    expect(await readdir(distDir)).toEqual(["assets", "index.html"]);
  });

  // What a page runs as it loads: the entry script, its window's view and what they import, but
  // nothing they fetch on demand (the prompt and notification pages fetch theirs a moment after
  // loading, and run it at their first event). Marked by texts only that code carries.
  const markers = {
    views: '"data-view"',
    orb: "orb-disc",
    animations: "data-framer-appear-id",
    notificationCard: "notification-card",
    chart: "recharts-surface",
  };
  it.each([
    ["settings", "SettingsView", ["views", "animations"], ["orb", "notificationCard", "chart"]],
    ["breathing_prompt", "BreathingPromptView", [], ["views", "orb", "animations", "notificationCard", "chart"]],
    ["micro_breath_reminders", "MicroBreathView", ["views"], ["orb", "animations", "notificationCard", "chart"]],
    ["notification", "NotificationView", ["views"], ["orb", "animations", "notificationCard", "chart"]],
  ] as const)("the %s page loads its own view, %s, with %o and without %o", async (_label, view, holds, lacks) => {
    const graph = await scriptGraph();
    const entryOnly = reachable(graph, [graph.entry], false);
    expect(carried(graph, entryOnly, markers.views)).toBe(false);
    const viewChunk = [...graph.files.keys()].find((name) => name.startsWith(`${view}-`));
    expect(viewChunk, `a chunk of its own for ${view}`).toBeDefined();
    expect(graph.dynamic.get(graph.entry)).toContain(viewChunk);
    const idle = reachable(graph, [graph.entry, viewChunk!], false);
    for (const marker of holds) expect(carried(graph, idle, markers[marker]), marker).toBe(true);
    for (const marker of lacks) expect(carried(graph, idle, markers[marker]), marker).toBe(false);
  });

  it("builds the bridge script as one classic script that imports nothing", async () => {
    const script = await readFile(bridgeScript, "utf8");
    expect(script.startsWith("(function(){")).toBe(true);
    expect(script).not.toMatch(/\bimport\s*[({"']|\bexport\s/);
  });
});

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { callsOf, emit, launchChromium, listenerCount, openWindow, serveDist } from "./harness";

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Awaited<ReturnType<typeof launchChromium>>;
let context: BrowserContext;

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
  context = browser.context;
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(label: string): Promise<{ page: Page; failed: string[] }> {
  const failed: string[] = [];
  const page = await openWindow(context, server.url, label);
  page.on("requestfailed", (request) => failed.push(request.url()));
  page.on("response", (response) => {
    if (!response.ok()) failed.push(response.url());
  });
  return { page, failed };
}

describe("each window shows its own view from the one entry page", () => {
  it.each([
    { label: "settings", view: "SettingsView", event: "onboarding:completed", payload: undefined, heard: "onboarding:completed" },
    {
      label: "breathing_prompt",
      view: "BreathingPromptView",
      event: "scheduler_triggered",
      payload: { Triggered: "BreathingPrompt" },
      heard: '{"Triggered":"BreathingPrompt"}',
    },
    {
      label: "micro_breath_reminders",
      view: "MicroBreathView",
      event: "scheduler_triggered",
      payload: { Triggered: "MicroBreath" },
      heard: '{"Triggered":"MicroBreath"}',
    },
    {
      label: "notification",
      view: "NotificationView",
      event: "notification",
      payload: { notification_type: "BreathingPrompt", duration: 30 },
      heard: '{"notification_type":"BreathingPrompt","duration":30}',
    },
  ])("$label", async ({ label, view, event, payload, heard }) => {
    const { page, failed } = await open(label);

    await expect.poll(() => page.getByTestId("view-name").textContent()).toBe(view);
    expect(await page.getByTestId("app-version").textContent()).toBe("1.3.2");
    expect(await callsOf(page, "plugin:app|version")).toHaveLength(1);
    expect(await page.evaluate(() => document.documentElement.dataset.os)).toBe("linux");

    await expect.poll(() => listenerCount(page, event)).toBe(1);
    await emit(page, event, payload);
    await expect.poll(() => page.getByTestId("last-event").textContent()).toBe(heard);

    await page.evaluate(() => document.fonts.ready);
    expect(failed).toEqual([]);
    await page.close();
  });
});

describe("the shared page rules", () => {
  it("turns presses on a drag region into window drags and double clicks into maximize", async () => {
    const { page } = await open("breathing_prompt");
    const strip = page.getByTestId("drag-region");
    await strip.waitFor();
    await strip.click({ position: { x: 40, y: 10 } });
    await strip.dblclick({ position: { x: 40, y: 10 } });
    // A press beside the region does nothing.
    await page.getByTestId("view-name").click();

    const commands = (await page.evaluate(() => (window as unknown as { __fakeNative: { calls: { cmd: string; args: unknown }[] } }).__fakeNative.calls))
      .filter((c) => c.cmd.startsWith("plugin:window|"));
    expect(commands).toEqual([
      { kind: "invoke", id: expect.any(Number) as number, cmd: "plugin:window|start_dragging", args: { label: "breathing_prompt" } },
      { kind: "invoke", id: expect.any(Number) as number, cmd: "plugin:window|start_dragging", args: { label: "breathing_prompt" } },
      { kind: "invoke", id: expect.any(Number) as number, cmd: "plugin:window|toggle_maximize", args: { label: "breathing_prompt" } },
    ]);
    await page.close();
  });

  it("keeps the prompt windows dark and the settings window with the system", async () => {
    const background = (page: Page) =>
      page.getByTestId("view-root").evaluate((el) => ({ dark: el.closest(".dark") !== null, scheme: document.documentElement.style.colorScheme }));

    const settings = (await open("settings")).page;
    await settings.emulateMedia({ colorScheme: "light" });
    await settings.getByTestId("view-root").waitFor();
    expect(await background(settings)).toEqual({ dark: false, scheme: "light" });
    await settings.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => background(settings)).toEqual({ dark: true, scheme: "dark" });

    const notification = (await open("notification")).page;
    await notification.emulateMedia({ colorScheme: "light" });
    await notification.getByTestId("view-root").waitFor();
    expect((await background(notification)).dark).toBe(true);
    await settings.close();
    await notification.close();
  });

  it("applies the styles meant for Windows on Linux, and only there", async () => {
    const { page } = await open("breathing_prompt");
    const root = page.getByTestId("view-root");
    await root.waitFor();
    const color = () => root.evaluate((el) => getComputedStyle(el).backgroundColor);
    const onLinux = await color();
    expect(onLinux).toMatch(/^(rgba\(22, 17, 31, 0\.95\)|oklab\(.+ \/ 0\.95\)|color\(srgb .+ \/ 0\.95\))$/);
    await page.evaluate(() => document.documentElement.setAttribute("data-os", "macos"));
    expect(await color()).not.toBe(onLinux);
    await page.close();
  });
});

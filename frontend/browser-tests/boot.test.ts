import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import { callsOf, listenerCount, openWindow, sharedBrowser } from "./harness";

const browser = sharedBrowser();

async function open(label: string): Promise<{ page: Page; failed: string[] }> {
  const failed: string[] = [];
  const page = await openWindow(browser.context, browser.url, label);
  page.on("requestfailed", (request) => failed.push(request.url()));
  page.on("response", (response) => {
    if (!response.ok()) failed.push(response.url());
  });
  return { page, failed };
}

describe("each window shows its own view from the one entry page", () => {
  it.each([
    { label: "settings", events: ["onboarding:completed"] },
    { label: "breathing_prompt", events: ["scheduler_triggered", "scheduler_closed"] },
    { label: "micro_breath_reminders", events: ["scheduler_triggered", "scheduler_closed"] },
    { label: "notification", events: ["notification"] },
  ])("$label", async ({ label, events }) => {
    const { page, failed } = await open(label);

    for (const event of events) await expect.poll(() => listenerCount(page, event)).toBe(1);
    await expect.poll(() => callsOf(page, "plugin:app|version")).toHaveLength(1);
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.os)).toBe("linux");

    await page.evaluate(() => document.fonts.ready);
    expect(failed).toEqual([]);
    await page.close();
  });

  it("the settings view shows the version the shell gave", async () => {
    const page = await openWindow(browser.context, browser.url, "settings", {
      load_settings: { value: { ...Settings.default(), completed_onboarding: true } },
    });
    const sidebar = page.getByRole("navigation", { name: "Settings sections" });
    await expect.poll(() => sidebar.getByText("1.3.2", { exact: true }).count()).toBe(1);
    await page.close();
  });
});

describe("the shared page rules", () => {
  it("turns presses that move on a drag region into window drags and double clicks into maximize", async () => {
    const { page } = await open("settings");
    const strip = page.getByTestId("drag-region");
    await strip.waitFor();
    // A click that does not move stays a click.
    await strip.click({ position: { x: 40, y: 10 } });
    await page.mouse.move(40, 10);
    await page.mouse.down();
    await page.mouse.move(60, 20);
    await page.mouse.up();
    await strip.dblclick({ position: { x: 40, y: 10 } });
    // A press beside the region does nothing.
    await page.mouse.click(300, 300);

    const commands = (
      await page.evaluate(() => (window as unknown as { __fakeNative: { calls: { cmd: string; args: unknown }[] } }).__fakeNative.calls)
    ).filter((c) => c.cmd.startsWith("plugin:window|"));
    expect(commands).toEqual([
      { kind: "invoke", id: expect.any(Number) as number, cmd: "plugin:window|start_dragging", args: { label: "settings" } },
      { kind: "invoke", id: expect.any(Number) as number, cmd: "plugin:window|internal_toggle_maximize", args: { label: "settings" } },
    ]);
    await page.close();
  });

  it("keeps the prompt windows dark and the settings window with the system", async () => {
    const background = (page: Page) =>
      page
        .getByTestId("view-root")
        .evaluate((el) => ({ dark: el.closest(".dark") !== null, scheme: document.documentElement.style.colorScheme }));

    const settings = (await open("settings")).page;
    await settings.emulateMedia({ colorScheme: "light" });
    await settings.getByTestId("view-root").waitFor();
    await expect.poll(() => background(settings)).toEqual({ dark: false, scheme: "light" });
    await settings.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => background(settings)).toEqual({ dark: true, scheme: "dark" });

    const notification = (await open("notification")).page;
    await notification.emulateMedia({ colorScheme: "light" });
    await notification.getByTestId("view-root").waitFor();
    await expect.poll(async () => (await background(notification)).dark).toBe(true);
    await settings.close();
    await notification.close();
  });
});

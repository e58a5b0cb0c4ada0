import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { advanceUntil, answerHeld, callsOf, openWindow, pauseClock, sharedBrowser, toChannel, type Reply } from "./harness";
import { entry, onboarded, openSection } from "./settings-window";

const browser = sharedBrowser();

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

const release = { rid: 11, currentVersion: "1.3.2", version: "1.4.0", date: "2026-03-01T00:00:00Z", body: "Calmer orb", rawJson: {} };

const replies = (overrides: Record<string, Reply> = {}): Record<string, Reply> => ({
  load_settings: { value: onboarded() },
  save_settings: { value: null },
  breath_cycle_preset_find_all: { value: [] },
  playlist_find_all: { value: [] },
  get_distribution_platform: { value: "SelfUpdating" },
  "plugin:updater|check": { value: release },
  "plugin:updater|download": { held: true },
  "plugin:updater|install": { value: null },
  ...overrides,
});

async function openSettings(overrides: Record<string, Reply> = {}): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", replies(overrides));
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.setViewportSize({ width: 900, height: 640 });
  await page.getByRole("navigation", { name: "Settings sections" }).waitFor();
  return page;
}

async function openUpdates(overrides: Record<string, Reply> = {}): Promise<Page> {
  const page = await openSettings(overrides);
  await openSection(page, "Updates");
  await page.getByTestId("updates-section").waitFor();
  return page;
}

const section = (page: Page) => page.getByTestId("updates-section").innerText();
const count = async (page: Page, cmd: string) => (await callsOf(page, cmd)).length;
const systemEntries = async (page: Page) =>
  (await page.getByTestId("sidebar-group-system").getByRole("listitem").allInnerTexts()).map((text) => text.trim());

describe("the updates section", () => {
  it("checks, downloads with its progress and installs the release", async () => {
    const page = await openUpdates();
    await expect.poll(() => section(page)).toMatch(/Keep Tolvi up to date\.\s*You're up to date\./);
    // The section's frame draws its description; the section adds none of its own.
    await expect.poll(() => page.getByText("Keep Tolvi up to date.", { exact: true }).count()).toBe(1);
    await page.getByRole("button", { name: "Check for update" }).click();
    await expect.poll(() => section(page)).toMatch(/Version 1\.4\.0 is available\./);
    await expect.poll(async () => (await callsOf(page, "plugin:updater|check"))[0]!.args).toEqual({});

    await page.getByRole("button", { name: "Download update" }).click();
    await expect.poll(() => count(page, "plugin:updater|download")).toBe(1);
    const { onEvent, rid } = (await callsOf(page, "plugin:updater|download"))[0]!.args as { onEvent: number; rid: number };
    expect(rid).toBe(11);
    expect(typeof onEvent).toBe("number");
    // Until the first message the release only waits to be downloaded.
    await expect.poll(() => section(page)).toMatch(/is available/);

    await toChannel(page, onEvent, { event: "Started", data: { contentLength: 2_000 } });
    await toChannel(page, onEvent, { event: "Progress", data: { chunkLength: 500 } });
    await expect.poll(() => section(page)).toMatch(/Downloading…\s*25%/);
    await expect.poll(() => page.getByRole("progressbar", { name: "Download progress" }).getAttribute("aria-valuenow")).toBe("25");
    await toChannel(page, onEvent, { event: "Progress", data: { chunkLength: 1_500 } });
    await expect.poll(() => section(page)).toMatch(/100%/);
    await toChannel(page, onEvent, { event: "Finished" });
    await expect.poll(() => section(page)).toMatch(/Version 1\.4\.0 is ready to install\./);
    await answerHeld(page, "plugin:updater|download", { value: 23 });

    await page.getByRole("button", { name: "Install update" }).click();
    await expect.poll(() => section(page)).toMatch(/Update installed\. Relaunch to apply\./);
    await expect.poll(async () => (await callsOf(page, "plugin:updater|install"))[0]!.args).toEqual({ updateRid: 11, bytesRid: 23 });
    await expect.poll(() => page.getByTestId("updates-section").getByRole("button").count()).toBe(0);
    await page.close();
  });

  it("checks by itself after 120 s while it is shown, and not once it was left", async () => {
    const page = await openUpdates({ "plugin:updater|check": { value: null } });
    // The section has been shown for at most a second when the clock stops.
    await pauseClock(page);
    await page.clock.runFor(118_000);
    await expect.poll(() => count(page, "plugin:updater|check")).toBe(0);
    await advanceUntil(page, async () => (await count(page, "plugin:updater|check")) === 1, { step: 250, max: 2_500 });
    await page.clock.runFor(119_000);
    await expect.poll(() => count(page, "plugin:updater|check")).toBe(1);
    await advanceUntil(page, async () => (await count(page, "plugin:updater|check")) === 2, { step: 250, max: 2_000 });
    await expect.poll(() => section(page)).toContain("You're up to date.");

    await entry(page, "General").click();
    await advanceUntil(page, async () => (await page.getByTestId("updates-section").count()) === 0);
    await page.clock.runFor(600_000);
    await expect.poll(() => count(page, "plugin:updater|check")).toBe(2);
    await page.close();
  });

  it("shows the fixed failure text when the download fails, and tries again with a new check", async () => {
    const page = await openUpdates({ "plugin:updater|download": { error: "failed to fetch: Operation too slow" } });
    await page.getByRole("button", { name: "Check for update" }).click();
    await page.getByRole("button", { name: "Download update" }).click();
    await expect.poll(() => section(page)).toContain("An error occurred while checking for updates.");
    await expect.poll(() => page.getByTestId("updates-section").getByRole("button").allInnerTexts()).toEqual(["Try again"]);

    await page.getByRole("button", { name: "Try again" }).click();
    await expect.poll(() => section(page)).toMatch(/Version 1\.4\.0 is available\./);
    await expect.poll(() => count(page, "plugin:updater|check")).toBe(2);
    await page.close();
  });

  it("cancels a download in flight, and the release can be downloaded again", async () => {
    const page = await openUpdates();
    await page.getByRole("button", { name: "Check for update" }).click();
    await page.getByRole("button", { name: "Download update" }).click();
    await expect.poll(() => count(page, "plugin:updater|download")).toBe(1);
    // Before its first message a download that crawls can already be cancelled, and not asked for twice.
    await expect.poll(() => page.getByTestId("updates-section").getByRole("button").allInnerTexts()).toEqual(["Cancel download"]);
    const { onEvent } = (await callsOf(page, "plugin:updater|download"))[0]!.args as { onEvent: number };
    await toChannel(page, onEvent, { event: "Started", data: { contentLength: 2_000 } });
    await toChannel(page, onEvent, { event: "Progress", data: { chunkLength: 500 } });
    await expect.poll(() => section(page)).toMatch(/Downloading…\s*25%/);

    await page.getByRole("button", { name: "Cancel download" }).click();
    await expect.poll(async () => (await callsOf(page, "plugin:updater|cancel"))[0]?.args).toEqual({});
    await answerHeld(page, "plugin:updater|download", { error: "failed to fetch https://x/p.tar.gz: cancelled" });
    await expect.poll(() => section(page)).toMatch(/Version 1\.4\.0 is available\./);
    await expect.poll(() => section(page)).not.toContain("error");
    await page.getByRole("button", { name: "Download update" }).click();
    await expect.poll(() => count(page, "plugin:updater|download")).toBe(2);
    await page.close();
  });
});

describe("the updates entry of the sidebar", () => {
  it("reads Update ready with the download icon from the found release to the first progress message, in any section", async () => {
    const page = await openUpdates();
    await expect.poll(() => systemEntries(page)).toEqual(["General", "Updates"]);
    await page.getByRole("button", { name: "Check for update" }).click();
    await expect.poll(() => systemEntries(page)).toEqual(["General", "Update ready"]);
    const icon = page.getByTestId("sidebar-group-system").getByLabel("download available");
    await expect.poll(() => icon.count()).toBe(1);

    // The updater's state outlives the section.
    await openSection(page, "General");
    await expect.poll(() => systemEntries(page)).toEqual(["General", "Update ready"]);
    await page
      .getByTestId("sidebar-group-system")
      .getByRole("button", { name: /^Update ready/ })
      .click();
    await expect.poll(() => section(page)).toMatch(/Version 1\.4\.0 is available\./);

    await page.getByRole("button", { name: "Download update" }).click();
    await expect.poll(() => count(page, "plugin:updater|download")).toBe(1);
    const { onEvent } = (await callsOf(page, "plugin:updater|download"))[0]!.args as { onEvent: number };
    await toChannel(page, onEvent, { event: "Started", data: { contentLength: 2_000 } });
    await expect.poll(() => systemEntries(page)).toEqual(["General", "Updates"]);
    await expect.poll(() => icon.count()).toBe(0);
    await page.close();
  });

  it("is not there on the app-store channel, and nothing checks for updates", async () => {
    const page = await openSettings({ get_distribution_platform: { value: "MacAppStore" } });
    await expect.poll(() => systemEntries(page)).toEqual(["General"]);
    await page.clock.runFor(300_000);
    await expect.poll(() => count(page, "plugin:updater|check")).toBe(0);
    // The channel is asked once for the whole page.
    await expect.poll(() => count(page, "get_distribution_platform")).toBe(1);
    await page.close();
  });
});

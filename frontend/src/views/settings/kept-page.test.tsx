import { act, fireEvent, screen } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNative } from "../../../test/fake-native";
import { boot } from "@/app/boot";
import { Settings } from "@/breathing/records";
import type { KeptSettingsPage } from "./kept-page";
// Fetched by the page as it needs them; compiled here first, so that a test's waits do not count it.
import "./SettingsView";
import "./statistics/StatisticsView";

let native: FakeNative;
// A section fades out before the next comes; a loaded machine draws slowly.
const PATIENCE = { timeout: 10_000 };
let root: Root | undefined;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
  document.body.innerHTML = '<div id="root"></div>';
  native = new FakeNative({ label: "settings" })
    .on("load_settings", () => ({ ...Settings.default(), completed_onboarding: true }))
    .on("save_settings", () => null)
    .on("get_distribution_platform", () => "SelfUpdating")
    .on("breath_cycle_preset_find_all", () => [])
    .on("playlist_find_all", () => [])
    .on("list_available_shortcuts", () => [])
    .on("keep_page_state", () => null);
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  native.dispose();
});

async function openSettings(kept: KeptSettingsPage | null) {
  native.on("kept_page_state", () => kept);
  await act(async () => {
    root = await boot();
  });
  await act(async () => {});
}

const handedOver = () => native.callsOf("keep_page_state").map((call) => call.args as { state: KeptSettingsPage; renewable: boolean });
const lastHandOver = () => handedOver().at(-1);
/** A section's entry in the sidebar, not the group of the same name. */
const entry = (name: string) => screen.getAllByRole("button", { name }).find((button) => !button.hasAttribute("aria-expanded"))!;
/** Done as the page's own event handlers run, then what they started is let finish. */
async function settleAfter(happen: () => unknown) {
  act(() => void happen());
  await act(async () => {});
}
const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

describe("the settings page made again", () => {
  it("starts from what the last page handed over: its section, its collapsed groups and the updater's state", async () => {
    const kept: KeptSettingsPage = {
      activeSection: "updates",
      collapsedGroups: ["breathing"],
      updater: { state: "error", error: { message: "the server did not answer" } },
      values: {},
    };
    await openSettings(kept);
    expect(heading()).toBe("Updates");
    expect(screen.getByRole("button", { name: "Breathing" }).getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByText("the server did not answer")).toBeTruthy();
    expect(native.callsOf("plugin:updater|check")).toHaveLength(0);
    expect(lastHandOver()).toEqual({ state: kept, renewable: true });
  });

  it("hands over each change, and is not at rest while a dialog is open or the updater's call is on its way", async () => {
    await openSettings(null);
    expect(heading()).toBe("Breathing Prompt");
    expect(lastHandOver()).toEqual({
      state: { activeSection: "prompt", collapsedGroups: [], updater: { state: "idle" }, values: {} },
      renewable: true,
    });

    await settleAfter(() => fireEvent.click(screen.getByRole("button", { name: "Schedule" })));
    await settleAfter(() => fireEvent.click(entry("Statistics")));
    expect(lastHandOver()?.state).toMatchObject({ activeSection: "statistics", collapsedGroups: ["schedule"] });

    const dialog = document.body.appendChild(document.createElement("div"));
    dialog.setAttribute("role", "dialog");
    await settleAfter(() => window.dispatchEvent(new Event("blur")));
    expect(lastHandOver()?.renewable).toBe(false);
    dialog.remove();
    await settleAfter(() => document.dispatchEvent(new Event("visibilitychange")));
    expect(lastHandOver()?.renewable).toBe(true);

    native.hold("plugin:updater|check");
    native.on("plugin:updater|check", () => null);
    await settleAfter(() => fireEvent.click(entry("Updates")));
    // Once the section being left has faded out.
    const check = await vi.waitFor(() => screen.getByRole("button", { name: "Check for update" }), PATIENCE);
    await settleAfter(() => fireEvent.click(check));
    expect(native.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(lastHandOver()).toMatchObject({ state: { activeSection: "updates", updater: { state: "idle" } }, renewable: false });
    await settleAfter(() => native.release("plugin:updater|check"));
    expect(lastHandOver()).toMatchObject({ state: { updater: { state: "idle" } }, renewable: true });
  });

  it("gives a section's own choices to its first showing only, and hands over those of the sections shown", async () => {
    await openSettings({
      activeSection: "statistics",
      collapsedGroups: [],
      updater: { state: "idle" },
      values: { "statistics.range": "month" },
    });
    const pressed = () => screen.getAllByRole("button", { pressed: true }).map((button) => button.textContent);
    await vi.waitFor(() => expect(pressed()).toContain("30D"), PATIENCE);
    expect(lastHandOver()?.state.values).toMatchObject({ "statistics.range": "month" });

    await settleAfter(() => fireEvent.click(screen.getByRole("button", { name: "12M" })));
    expect(lastHandOver()?.state.values).toMatchObject({ "statistics.range": "year" });
    await settleAfter(() => fireEvent.click(entry("Active Hours")));
    await vi.waitFor(() => expect(lastHandOver()?.state.values).toEqual({}), PATIENCE);
    await settleAfter(() => fireEvent.click(entry("Statistics")));
    await vi.waitFor(() => expect(pressed()).toContain("7D"), PATIENCE);
  });
});

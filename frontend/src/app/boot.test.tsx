import { act, screen } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNative, NativeError } from "../../test/fake-native";
import { setSystemDark } from "../../test/setup";
import { Settings } from "@/breathing/records";
import { boot } from "./boot";
// The page fetches these as it needs them; imported here first, so the time the test runner takes
// to compile them on first use does not count against a test's time limit.
import "@/views/settings/SettingsView";
import "@/views/breathing-prompt/BreathingPromptView";
import "@/views/breathing-prompt/PromptContent";
import "@/views/micro-breath/MicroBreathView";
import "@/views/micro-breath/MicroBreathSession";
import "@/views/notification/NotificationView";
import "@/views/notification/NotificationCards";

let native: FakeNative | undefined;
let root: Root | undefined;

beforeEach(() => {
  document.documentElement.removeAttribute("data-os");
  document.body.innerHTML = '<div id="root"></div>';
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  native?.dispose();
});

async function start(label: string, setUp: (native: FakeNative) => void = () => {}) {
  native = new FakeNative({ label });
  setUp(native);
  await act(async () => {
    root = await boot();
  });
}

const themeOf = (testId: string) => screen.getByTestId(testId).closest(".dark") !== null;

describe("boot", () => {
  it("the settings window draws its frame with the caption buttons on linux", async () => {
    await start("settings");
    expect(screen.getByTestId("view-root").id).toBe("page-root");
    // Linux gets the caption buttons made for Windows.
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
    expect(document.documentElement.getAttribute("data-os")).toBe("linux");
  });

  // The prompt draws nothing until it is triggered, so it names no view at start.
  it.each([
    ["settings", ["onboarding:completed"], ["settings"]],
    ["breathing_prompt", ["scheduler_triggered", "scheduler_closed"], []],
    ["micro_breath_reminders", ["scheduler_triggered", "scheduler_closed"], ["micro_breath_reminders"]],
    ["notification", ["notification"], ["notification"]],
  ])("the %s window mounts its own view, which listens to %o", async (label, events, views) => {
    await start(label);
    await act(async () => {});
    for (const event of events) expect(native!.listenerCount(event)).toBe(1);
    expect([...document.querySelectorAll("[data-view]")].map((element) => element.getAttribute("data-view"))).toEqual(views);
    expect(native!.callsOf("plugin:app|version")).toHaveLength(1);
    expect(document.documentElement.getAttribute("data-os")).toBe("linux");
  });

  it("loads the settings page while its window is hidden, draws it once first shown and keeps it while hidden again", async () => {
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const shown = (state: DocumentVisibilityState) => {
      visibility.mockReturnValue(state);
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
    };
    await start("settings", (n) => n.on("load_settings", () => ({ ...Settings.default(), completed_onboarding: true })));
    await act(async () => {});
    // What the page shows comes in before it is seen: the gate's load and the page's own.
    expect(native!.callsOf("load_settings")).toHaveLength(2);
    expect(native!.callsOf("breath_cycle_preset_find_all")).toHaveLength(1);
    expect(screen.getByTestId("view-root").dataset.view).toBe("settings");
    expect(screen.queryByTestId("settings-form")).toBeNull();
    expect(screen.queryByTestId("settings-skeleton")).toBeNull();
    shown("visible");
    await act(async () => {});
    expect(screen.getByTestId("settings-form")).toBeTruthy();
    shown("hidden");
    expect(screen.getByTestId("settings-form")).toBeTruthy();
    expect(native!.callsOf("load_settings")).toHaveLength(2);
  });

  it("starts the onboarding's greeting only once its window is shown", async () => {
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await start("settings", (n) => n.on("load_settings", () => ({ ...Settings.default(), completed_onboarding: false })));
    await act(async () => {});
    expect(native!.callsOf("load_settings")).toHaveLength(1);
    expect(screen.queryByTestId("onboarding")).toBeNull();
    visibility.mockReturnValue("visible");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    await act(async () => {});
    expect(screen.getByRole("img", { name: "Hello" })).toBeTruthy();
  });

  it("still shows the view when the version cannot be read", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await start("settings", (n) =>
      n.on("plugin:app|version", () => {
        throw new NativeError("not allowed");
      }),
    );
    expect(screen.getByTestId("view-root")).toBeTruthy();
    expect(error).toHaveBeenCalledWith("plugin:app|version failed", "not allowed");
  });

  it("draws nothing for a label that has no view", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await start("toString");
    expect(document.getElementById("root")!.childElementCount).toBe(0);
    expect(document.documentElement.getAttribute("data-os")).toBe("linux");
  });

  it("keeps the prompt windows dark and lets the settings window follow the system", async () => {
    await start("settings");
    expect(themeOf("view-root")).toBe(false);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    act(() => setSystemDark(true));
    expect(themeOf("view-root")).toBe(true);
    expect(document.documentElement.style.colorScheme).toBe("dark");
    act(() => root?.unmount());
    native?.dispose();

    setSystemDark(false);
    for (const label of ["micro_breath_reminders", "notification"]) {
      document.body.innerHTML = '<div id="root"></div>';
      await start(label);
      expect(themeOf("view-root")).toBe(true);
      act(() => root?.unmount());
      native?.dispose();
    }
  });

  it("honours a theme choice kept in the page's storage over the system's", async () => {
    localStorage.setItem("theme", "dark");
    try {
      await start("settings");
      expect(themeOf("view-root")).toBe(true);
    } finally {
      localStorage.removeItem("theme");
    }
  });

  it("delivers a scheduler event to the view it is meant for", async () => {
    await start("micro_breath_reminders", (n) => n.on("load_settings", () => Settings.default()));
    await act(async () => {});
    act(() => native!.emit("scheduler_triggered", { Triggered: "BreathingPrompt" }));
    await act(async () => {});
    expect(native!.callsOf("load_settings")).toHaveLength(0);
    act(() => native!.emit("scheduler_triggered", { Triggered: "MicroBreath" }));
    await act(async () => {});
    expect(native!.callsOf("load_settings")).toHaveLength(1);
    expect(native!.callsOf("take_queued_breathing_pattern")).toHaveLength(0);
  });
});

import { notifyManager, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNative, NativeError } from "../../../test/fake-native";
import { Settings } from "@/breathing/records";
import { createQueryClient } from "@/data/query-client";
import { useAutoSave, useEditableSettings } from "./editable-settings";

let native: FakeNative;
let failSaves = false;
const stored = { ...Settings.default(), completed_onboarding: true };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  // The query library hands its updates on through a zero timeout, which the fake timers would hold.
  notifyManager.setScheduler(queueMicrotask);
  failSaves = false;
  native = new FakeNative();
  native.on("load_settings", () => stored);
  native.on("save_settings", () => {
    if (failSaves) throw new NativeError("disk full");
    return null;
  });
});
afterEach(() => native.dispose());

/** The settings page's pair: the edited settings and the auto-save over them. */
async function page() {
  const client = createQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const hook = renderHook(
    () => {
      const editable = useEditableSettings();
      useAutoSave(editable);
      return editable;
    },
    { wrapper },
  );
  await act(async () => {});
  return hook;
}

const sent = () => native.callsOf("save_settings").map((c) => (c.args.newSettings as Settings).micro_reminders.interval_minutes);
const edit = async (hook: Awaited<ReturnType<typeof page>>, minutes: number) => {
  await act(async () => {
    hook.result.current.updateSettings((s) => ({ ...s, micro_reminders: { ...s.micro_reminders, interval_minutes: minutes } }));
    await Promise.resolve();
  });
};
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the settings page's auto-save", () => {
  it("loads once and saves nothing while nothing is edited", async () => {
    const hook = await page();
    expect(hook.result.current.isFetched).toBe(true);
    expect(hook.result.current.settings).toEqual(stored);
    await wait(1_000);
    expect(native.callsOf("load_settings")).toHaveLength(1);
    expect(sent()).toEqual([]);
  });

  it("sends the first edit at once and nothing more 300 ms later", async () => {
    const hook = await page();
    await edit(hook, 20);
    expect(sent()).toEqual([20]);
    expect(hook.result.current.saved).toBe(true);
    await wait(300);
    expect(sent()).toEqual([20]);
  });

  it("sends the first value of a drag at once and the last 300 ms after the drag stops", async () => {
    const hook = await page();
    // The first save is still on its way while the drag goes on.
    native.hold("save_settings");
    await edit(hook, 16);
    for (const minutes of [17, 18, 19]) {
      await wait(100);
      await edit(hook, minutes);
    }
    expect(sent()).toEqual([16]);
    await wait(299);
    expect(sent()).toEqual([16]);
    await wait(1);
    expect(sent()).toEqual([16, 19]);
    await act(async () => {
      native.release("save_settings");
      await Promise.resolve();
    });
    expect(hook.result.current.saved).toBe(true);
    await wait(1_000);
    expect(sent()).toEqual([16, 19]);
  });

  it("sends the whole record as loaded, fields no section shows included", async () => {
    const hook = await page();
    await edit(hook, 30);
    expect(native.callsOf("save_settings")[0]!.args.newSettings).toEqual({
      ...stored,
      micro_reminders: { ...stored.micro_reminders, interval_minutes: 30 },
    });
  });

  it("keeps a refused edit unsaved and tries again 300 ms after the next edit", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const hook = await page();
    failSaves = true;
    await edit(hook, 20);
    expect(sent()).toEqual([20]);
    expect(hook.result.current.saved).toBe(false);
    expect(error).toHaveBeenCalledWith("save_settings failed", "disk full");
    await wait(300);
    // The debounced copy caught up once; the same refused value goes out again then.
    failSaves = false;
    const before = sent().length;
    await edit(hook, 25);
    expect(sent()).toHaveLength(before);
    await wait(300);
    expect(sent().at(-1)).toBe(25);
    expect(hook.result.current.saved).toBe(true);
  });

  it("after a refusal, an edit back to the stored value and a new edit sends the new one at once", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const hook = await page();
    failSaves = true;
    await edit(hook, 20);
    failSaves = false;
    await edit(hook, stored.micro_reminders.interval_minutes);
    expect(hook.result.current.saved).toBe(true);
    await edit(hook, 40);
    expect(sent()).toEqual([20, 40]);
  });

  it("stays unfetched and saves nothing when the load fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    native.on("load_settings", () => {
      throw new NativeError("unreadable");
    });
    const hook = await page();
    expect(hook.result.current.isFetched).toBe(false);
    expect(error).toHaveBeenCalledWith("load_settings failed", "unreadable");
    await wait(1_000);
    expect(sent()).toEqual([]);
  });
});

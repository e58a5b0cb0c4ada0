import { act, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateHandle } from "@/bridge/types";
import { FakeNative, NativeError } from "../../../../test/fake-native";
import {
  cancelDownloadAtom,
  checkForUpdateAtom,
  downloadedAtom,
  downloadUpdateAtom,
  errorAtom,
  installUpdateAtom,
  stateAtom,
  statusAtom,
  totalAtom,
  tryAgainAtom,
  updateAtom,
} from "./updater-store";
import { UpdatesSection } from "./UpdatesSection";
import { useUpdater } from "./use-updater";

const release: UpdateHandle = { rid: 7, currentVersion: "1.3.2", version: "1.4.0", date: null, body: "notes", rawJson: {} };

let native: FakeNative;
let store: ReturnType<typeof createStore>;
const settle = () => act(async () => {});

beforeEach(() => {
  // The updater narrates its steps on the console.
  vi.spyOn(console, "log").mockImplementation(() => {});
  native = new FakeNative();
  native
    .on("get_distribution_platform", () => "SelfUpdate")
    .on("plugin:updater|check", () => release)
    .on("plugin:updater|download", () => 42)
    .on("plugin:updater|install", () => null)
    .on("plugin:updater|cancel", () => null);
  store = createStore();
});
afterEach(() => native.dispose());

const count = (cmd: string) => native.callsOf(cmd).length;

describe("the updater's state machine", () => {
  it("checks, downloads with progress and installs, sending the ids it was given", async () => {
    await store.set(checkForUpdateAtom);
    expect(store.get(stateAtom)).toBe("download-ready");
    expect(store.get(updateAtom)).toEqual({ release });

    native.hold("plugin:updater|download");
    const download = store.set(downloadUpdateAtom);
    await settle();
    const { onEvent, rid } = native.callsOf("plugin:updater|download")[0]!.args as { onEvent: number; rid: number };
    expect(rid).toBe(7);
    expect(store.get(stateAtom)).toBe("download-ready");
    native.toChannel(onEvent, { event: "Started", data: { contentLength: 1_000 } });
    native.toChannel(onEvent, { event: "Progress", data: { chunkLength: 300 } });
    native.toChannel(onEvent, { event: "Progress", data: { chunkLength: 200 } });
    await settle();
    expect([store.get(stateAtom), store.get(downloadedAtom), store.get(totalAtom)]).toEqual(["downloading", 500, 1_000]);
    native.toChannel(onEvent, { event: "Finished" });
    native.release("plugin:updater|download");
    await download;
    expect(store.get(stateAtom)).toBe("downloaded");
    expect(store.get(updateAtom)).toEqual({ release, bytesRid: 42 });

    await store.set(installUpdateAtom);
    expect(native.callsOf("plugin:updater|install")[0]!.args).toEqual({ updateRid: 7, bytesRid: 42 });
    expect(store.get(stateAtom)).toBe("installed");
    expect(store.get(updateAtom)).toEqual({ release });
  });

  it("goes back to idle when the program is up to date, with no byte counts", async () => {
    native.on("plugin:updater|check", () => null);
    await store.set(checkForUpdateAtom);
    expect([store.get(stateAtom), store.get(downloadedAtom), store.get(updateAtom)]).toEqual(["idle", 0, null]);
  });

  it.each([
    { failing: "plugin:updater|check", steps: [checkForUpdateAtom] },
    { failing: "plugin:updater|download", steps: [checkForUpdateAtom, downloadUpdateAtom] },
    { failing: "plugin:updater|install", steps: [checkForUpdateAtom, downloadUpdateAtom, installUpdateAtom] },
  ])("keeps the failure of $failing and stays in error", async ({ failing, steps }) => {
    native.on("plugin:updater|download", ({ onEvent }) => {
      native.toChannel(onEvent as number, { event: "Finished" });
      return 42;
    });
    native.on(failing, () => {
      throw new NativeError("signature mismatch");
    });
    for (const step of steps) {
      await store.set(step);
      await settle();
    }
    expect(store.get(stateAtom)).toBe("error");
    expect(store.get(errorAtom)).toBe("signature mismatch");
    await store.set(checkForUpdateAtom);
    expect(store.get(stateAtom)).toBe("error");
  });

  it.each([
    { failing: "plugin:updater|check", steps: [checkForUpdateAtom] },
    { failing: "plugin:updater|download", steps: [checkForUpdateAtom, downloadUpdateAtom] },
  ])("tries again after a failure of $failing with a new check", async ({ failing, steps }) => {
    native.on(failing, () => {
      throw new NativeError("failed to fetch: Operation too slow");
    });
    for (const step of steps) await store.set(step);
    expect(store.get(stateAtom)).toBe("error");
    native.on(failing, failing === "plugin:updater|check" ? () => release : () => 42);
    await store.set(tryAgainAtom);
    expect([store.get(stateAtom), store.get(errorAtom), store.get(updateAtom)]).toEqual(["download-ready", undefined, { release }]);
    expect(count("plugin:updater|check")).toBe(2);
  });

  it("cancels a download: the release waits to be downloaded again, with no error", async () => {
    await store.set(checkForUpdateAtom);
    native.hold("plugin:updater|download");
    const download = store.set(downloadUpdateAtom);
    await settle();
    const { onEvent } = native.callsOf("plugin:updater|download")[0]!.args as { onEvent: number };
    native.toChannel(onEvent, { event: "Started", data: { contentLength: 1_000 } });
    native.toChannel(onEvent, { event: "Progress", data: { chunkLength: 300 } });
    await settle();
    expect(store.get(stateAtom)).toBe("downloading");

    // A second download while one runs is refused.
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.set(downloadUpdateAtom);
    expect(count("plugin:updater|download")).toBe(1);

    await store.set(cancelDownloadAtom);
    expect(count("plugin:updater|cancel")).toBe(1);
    native.on("plugin:updater|download", () => {
      throw new NativeError("failed to fetch https://x/p.tar.gz: cancelled");
    });
    native.release("plugin:updater|download");
    await download;
    expect([store.get(stateAtom), store.get(errorAtom), store.get(downloadedAtom), store.get(totalAtom)]).toEqual([
      "download-ready",
      undefined,
      0,
      0,
    ]);

    native.on("plugin:updater|download", () => 42);
    await store.set(downloadUpdateAtom);
    expect(store.get(updateAtom)).toEqual({ release, bytesRid: 42 });
    await store.set(cancelDownloadAtom);
    expect(warn.mock.calls.map(([text]) => text as string)).toEqual(["Update not ready to download", "No download to cancel"]);
    expect(count("plugin:updater|cancel")).toBe(1);
  });

  it("refuses requests in the wrong state with a warning and no call", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.set(downloadUpdateAtom);
    await store.set(installUpdateAtom);
    native.hold("plugin:updater|check");
    void store.set(checkForUpdateAtom);
    await store.set(checkForUpdateAtom);
    native.release("plugin:updater|check");
    await settle();
    await store.set(installUpdateAtom);
    expect(warn.mock.calls.map(([text]) => text as string)).toEqual([
      "No update found",
      "Update not downloaded",
      "Updater is not idle",
      "Update not downloaded",
    ]);
    expect([count("plugin:updater|check"), count("plugin:updater|download"), count("plugin:updater|install")]).toEqual([1, 0, 0]);
  });
});

describe("the updater's channel", () => {
  function Channel() {
    return <span data-testid="channel">{useUpdater().channel}</span>;
  }
  const channel = async () => {
    render(
      <Provider store={store}>
        <Channel />
      </Provider>,
    );
    expect(screen.getByTestId("channel").textContent).toBe("self-updating");
    await settle();
    return screen.getByTestId("channel").textContent;
  };

  it.each([
    { answer: "SelfUpdating", shown: "self-updating" },
    { answer: "MacAppStore", shown: "app-store" },
    { answer: "PackageManager", shown: "package-manager" },
  ])("is $shown for $answer, and self-updating until the answer comes", async ({ answer, shown }) => {
    native.on("get_distribution_platform", () => answer);
    expect(await channel()).toBe(shown);
  });

  it("stays self-updating when the question fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    native.on("get_distribution_platform", () => {
      throw new NativeError("no such command");
    });
    expect(await channel()).toBe("self-updating");
    expect(error).toHaveBeenCalledWith("get_distribution_platform failed", "no such command");
  });
});

describe("the updates section", () => {
  // The settings page holds the updater and hands it to the section.
  function Section() {
    return <UpdatesSection updater={useUpdater()} />;
  }
  const show = () =>
    render(
      <Provider store={store}>
        <Section />
      </Provider>,
    );

  it("checks by itself 120 s after it is shown idle, and again 120 s after each check found nothing", async () => {
    vi.useFakeTimers();
    native.on("plugin:updater|check", () => null);
    show();
    await act(() => vi.advanceTimersByTimeAsync(119_999));
    expect(count("plugin:updater|check")).toBe(0);
    expect(screen.getByText("You're up to date.")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(count("plugin:updater|check")).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(count("plugin:updater|check")).toBe(2);
  });

  it("checks nothing once it has been left", async () => {
    vi.useFakeTimers();
    const view = show();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(600_000));
    expect(count("plugin:updater|check")).toBe(0);
  });

  it("says that updates come from the package manager, and checks nothing, on its channel", async () => {
    native.on("get_distribution_platform", () => "PackageManager");
    show();
    await settle();
    vi.useFakeTimers();
    await act(() => vi.advanceTimersByTimeAsync(600_000));
    expect(screen.getByTestId("updates-from-package-manager").textContent).toContain("package manager");
    expect(screen.queryByRole("button")).toBeNull();
    expect(count("plugin:updater|check")).toBe(0);
  });

  it("is not there on the app-store channel", async () => {
    native.on("get_distribution_platform", () => "MacAppStore");
    show();
    await settle();
    expect(screen.queryByTestId("updates-section")).toBeNull();
  });

  it.each([
    { total: 1_000, shown: "50%" },
    { total: 0, shown: null },
  ])("shows a download of 500 bytes of $total as $shown", async ({ total, shown }) => {
    store.set(statusAtom, { state: "downloading", found: { release }, downloaded: 500, total });
    show();
    await settle();
    expect(screen.getByText("Downloading…")).toBeTruthy();
    expect(screen.queryByTestId("download-percent")?.textContent ?? null).toBe(shown);
  });

  it.each([
    { error: "signature mismatch", shown: "An error occurred while checking for updates." },
    { error: new Error("no network"), shown: "no network" },
  ])("shows the failure $error as $shown, with a button to try again", async ({ error, shown }) => {
    store.set(statusAtom, { state: "error", error });
    show();
    await settle();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Try again"]);
  });
});

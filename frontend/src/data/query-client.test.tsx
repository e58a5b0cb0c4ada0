import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { act, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BreathCyclePreset, Playlist } from "@/bridge/types";
import { FakeNative, NativeError } from "../../test/fake-native";
import { useDeletePreset } from "./presets/delete";
import { useCreatePreset } from "./presets/create";
import { usePresets } from "./presets/find-all";
import { usePreset } from "./presets/find-by-id";
import { usePlaylists } from "./playlists/find-all";
import { createQueryClient, followWindowFocus, retryDelay } from "./query-client";
import { queryKeys } from "./query-keys";

const preset = (id: number): BreathCyclePreset => ({
  id,
  label: `preset ${id}`,
  description: "",
  pattern: { inhale: 4, hold_in: 4, exhale: 4, hold_out: 4 },
  is_builtin: id <= 3,
});

let native: FakeNative;
let client: QueryClient;
let presets: BreathCyclePreset[];
let playlists: Playlist[];

beforeEach(() => {
  presets = [preset(1), preset(2)];
  playlists = [];
  native = new FakeNative();
  native
    .on("breath_cycle_preset_find_all", () => presets)
    .on("breath_cycle_preset_find_by_id", ({ id }) => preset(id as number))
    .on("playlist_find_all", () => playlists);
  client = createQueryClient();
});
afterEach(() => {
  client.clear();
  native.dispose();
});

const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
const settle = () => act(async () => {});
const count = (cmd: string) => native.callsOf(cmd).length;

function Presets() {
  usePresets();
  return null;
}
function OnePreset({ id }: { id: number }) {
  usePreset(id);
  return null;
}
function Lists() {
  usePresets();
  usePlaylists();
  usePreset(1);
  return null;
}

describe("retry timing", () => {
  it.each([
    { attempt: 0, random: 0, delay: 2_000 },
    { attempt: 0, random: 0.999, delay: 2_999 },
    { attempt: 1, random: 0, delay: 4_000 },
    { attempt: 1, random: 0.5, delay: 4_500 },
    { attempt: 2, random: 0.9, delay: 8_900 },
    { attempt: 3, random: 0, delay: 10_000 },
  ])("retry $attempt with jitter $random waits $delay ms", ({ attempt, random, delay }) => {
    expect(retryDelay(attempt, () => random)).toBeCloseTo(delay);
  });

  it("tries a failing fetch three times over 6 s, then keeps the data it had", async () => {
    vi.useFakeTimers();
    vi.spyOn(Math, "random").mockReturnValue(0);
    // Read the fields during render: the hook re-renders only for fields it saw being used.
    const { result } = renderHook(
      () => {
        const { status, data, error } = usePresets();
        return { status, data, error };
      },
      { wrapper },
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.data).toEqual(presets);

    native.on("breath_cycle_preset_find_all", () => {
      throw new NativeError("Storage error: locked");
    });
    const before = count("breath_cycle_preset_find_all");
    void client.refetchQueries({ queryKey: queryKeys.presets() });
    await act(() => vi.advanceTimersByTimeAsync(1_999));
    expect(count("breath_cycle_preset_find_all") - before).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(count("breath_cycle_preset_find_all") - before).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(3_999));
    expect(count("breath_cycle_preset_find_all") - before).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(count("breath_cycle_preset_find_all") - before).toBe(3);
    await act(() => vi.advanceTimersByTimeAsync(60_000));

    expect(count("breath_cycle_preset_find_all") - before).toBe(3);
    expect(result.current.status).toBe("error");
    expect(result.current.error).toBe("Storage error: locked");
    expect(result.current.data).toEqual(presets);
  });
});

describe("reading a key", () => {
  it("makes one call for two components that mount together", async () => {
    render(
      <>
        <Presets />
        <Presets />
      </>,
      { wrapper },
    );
    await settle();
    expect(count("breath_cycle_preset_find_all")).toBe(1);
  });

  it("does not fetch again when a component starts using a query fetched before, even a failed one", async () => {
    native.on("playlist_find_all", () => {
      throw new NativeError("Storage error: locked");
    });
    vi.useFakeTimers();
    const first = render(<Lists />, { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    first.unmount();
    const calls = native.calls.length;

    render(<Lists />, { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(native.calls.length).toBe(calls);
  });

  it("shows a key's cached answer without fetching when a component switches back to it", async () => {
    const { rerender } = render(<OnePreset id={1} />, { wrapper });
    await settle();
    rerender(<OnePreset id={2} />);
    await settle();
    rerender(<OnePreset id={1} />);
    await settle();
    expect(native.callsOf("breath_cycle_preset_find_by_id").map((call) => call.args.id)).toEqual([1, 2]);
  });

  it("keeps the data of a query nothing uses for the page's life", async () => {
    vi.useFakeTimers();
    const view = render(<Presets />, { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(0));
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(24 * 60 * 60 * 1000));
    expect(client.getQueryData(queryKeys.presets())).toEqual(presets);
  });

  it("fetches every mounted query again when the window gets the focus back", async () => {
    followWindowFocus();
    render(<Lists />, { wrapper });
    await settle();
    for (let i = 0; i < 2; i++) {
      act(() => {
        window.dispatchEvent(new Event("blur"));
        window.dispatchEvent(new Event("focus"));
      });
      await settle();
    }
    expect(count("breath_cycle_preset_find_all")).toBe(3);
    expect(count("playlist_find_all")).toBe(3);
    expect(count("breath_cycle_preset_find_by_id")).toBe(3);
  });
});

describe("mutations", () => {
  it("fetch exactly the preset list again before resolving to the created preset", async () => {
    native.on("breath_cycle_preset_create", ({ entity }) => {
      const created = { ...(entity as BreathCyclePreset), id: 4, is_builtin: false };
      presets = [...presets, created];
      return created;
    });
    render(<Lists />, { wrapper });
    const { result } = renderHook(() => useCreatePreset(), { wrapper });
    await settle();

    let created: BreathCyclePreset | undefined;
    await act(async () => {
      created = await result.current.mutateAsync({ label: "new", description: "", pattern: preset(4).pattern });
      // Resolved only after the list came back.
      expect(client.getQueryData<BreathCyclePreset[]>(queryKeys.presets())).toHaveLength(3);
    });
    expect(created?.id).toBe(4);
    expect(count("breath_cycle_preset_find_all")).toBe(2);
    expect(count("breath_cycle_preset_find_by_id")).toBe(1);
    expect(count("playlist_find_all")).toBe(1);
  });

  it("deleting a preset refetches presets and playlists without waiting for them", async () => {
    native.on("breath_cycle_preset_delete", () => null);
    render(<Lists />, { wrapper });
    const { result } = renderHook(() => useDeletePreset(), { wrapper });
    await settle();
    native.hold("breath_cycle_preset_find_all");
    native.hold("playlist_find_all");

    await act(() => result.current.mutateAsync(2));

    expect(count("breath_cycle_preset_find_all")).toBe(2);
    expect(count("playlist_find_all")).toBe(2);
    expect(count("breath_cycle_preset_find_by_id")).toBe(1);
  });

  it("a failed mutation rejects with the command's text and refetches nothing", async () => {
    native.on("breath_cycle_preset_delete", ({ id }) => {
      throw new NativeError(`Entity with id ${id as number} is readonly`);
    });
    render(<Lists />, { wrapper });
    const { result } = renderHook(() => useDeletePreset(), { wrapper });
    await settle();
    const calls = native.calls.length;

    await act(() => expect(result.current.mutateAsync(1)).rejects.toBe("Entity with id 1 is readonly"));
    expect(native.calls.length).toBe(calls + 1);
  });
});

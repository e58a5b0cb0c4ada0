import { describe, expect, it } from "vitest";
import type { BreathCyclePreset, Playlist } from "@/bridge/types";
import { createPatternResolver } from "./resolver";

const preset = (id: number): BreathCyclePreset => ({
  id,
  label: `P${id}`,
  description: "",
  pattern: { inhale: id, hold_in: 0, exhale: id, hold_out: 1 },
  is_builtin: false,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const notFound = (id: number) => Promise.reject(new Error(`Entity with id ${id} not found`));

describe("resolvePattern", () => {
  it("gives a static pattern the preset's four lengths with the configuration's rounds and countdown", async () => {
    const resolve = createPatternResolver((id) => Promise.resolve(preset(id)), notFound);
    await expect(resolve({ Static: { preset_id: 4, rounds: 3, countdown_seconds: 2.5 } })).resolves.toEqual({
      inhale: 4,
      hold_in: 0,
      exhale: 4,
      hold_out: 1,
      rounds: 3,
      countdown_seconds: 2.5,
    });
  });

  it("looks up every section's preset at once and keeps the sections' order whatever order the answers come in", async () => {
    const pending = new Map<number, ReturnType<typeof deferred<BreathCyclePreset>>>();
    const findPreset = (id: number) => {
      const d = deferred<BreathCyclePreset>();
      pending.set(id, d);
      return d.promise;
    };
    const list: Playlist = {
      id: 9,
      name: "Morning",
      description: "Wake up",
      countdown_seconds: 12,
      sections: [
        { breath_cycle_preset_id: 2, rounds: 3, seq: 0 },
        { breath_cycle_preset_id: 5, rounds: 1, seq: 1 },
      ],
    };
    const result = createPatternResolver(findPreset, () => Promise.resolve(list))({ Playlist: { playlist_id: 9 } });
    await Promise.resolve();
    await Promise.resolve();
    expect([...pending.keys()]).toEqual([2, 5]);
    pending.get(5)!.resolve(preset(5));
    pending.get(2)!.resolve(preset(2));
    await expect(result).resolves.toEqual({
      id: 9,
      name: "Morning",
      description: "Wake up",
      countdown_seconds: 12,
      sections: [
        { rounds: 1, preset: { countdown_seconds: 12 } },
        { rounds: 3, preset: preset(2) },
        { rounds: 1, preset: preset(5) },
      ],
    });
  });

  it("puts no countdown entry in front of a playlist whose countdown is 0", async () => {
    const list: Playlist = { id: 1, name: "", description: "", countdown_seconds: 0, sections: [] };
    await expect(createPatternResolver(notFound, () => Promise.resolve(list))({ Playlist: { playlist_id: 1 } })).resolves.toMatchObject({
      sections: [],
    });
  });

  it("fails with the look-up's own error when a preset or playlist is gone", async () => {
    const list: Playlist = {
      id: 1,
      name: "",
      description: "",
      countdown_seconds: 5,
      sections: [{ breath_cycle_preset_id: 6, rounds: 1, seq: 0 }],
    };
    const resolve = createPatternResolver(notFound, (id) => (id === 1 ? Promise.resolve(list) : notFound(id)));
    await expect(resolve({ Static: { preset_id: 3, rounds: 8, countdown_seconds: 10 } })).rejects.toThrow("Entity with id 3 not found");
    await expect(resolve({ Playlist: { playlist_id: 1 } })).rejects.toThrow("Entity with id 6 not found");
    await expect(resolve({ Playlist: { playlist_id: 2 } })).rejects.toThrow("Entity with id 2 not found");
  });
});

import type { BreathCyclePreset, Playlist } from "@/bridge/types";
import { BreathingPatternConfig } from "./records";
import type { ResolvedPatternConfig, ResolvedPlaylistSection } from "./sequence";

export type FindPreset = (id: number) => Promise<BreathCyclePreset>;
export type FindPlaylist = (id: number) => Promise<Playlist>;
export type ResolvePattern = (config: BreathingPatternConfig) => Promise<ResolvedPatternConfig>;

/**
 * Turns a pattern configuration into something playable. Any failed look-up
 * fails the whole resolution with that look-up's error; nothing partial is given.
 */
export function createPatternResolver(findPreset: FindPreset, findPlaylist: FindPlaylist): ResolvePattern {
  return async function resolvePattern(config) {
    if (BreathingPatternConfig.isStatic(config)) {
      const { preset_id, rounds, countdown_seconds } = config.Static;
      const { inhale, hold_in, exhale, hold_out } = (await findPreset(preset_id)).pattern;
      return { inhale, hold_in, exhale, hold_out, rounds, countdown_seconds };
    }
    const playlist = await findPlaylist(config.Playlist.playlist_id);
    // All look-ups at once; the entries keep the sections' order whatever order the answers come in.
    const sections: ResolvedPlaylistSection[] = await Promise.all(
      playlist.sections.map(async (section) => ({
        rounds: section.rounds,
        preset: await findPreset(section.breath_cycle_preset_id),
      })),
    );
    if (playlist.countdown_seconds !== 0) {
      sections.unshift({ rounds: 1, preset: { countdown_seconds: playlist.countdown_seconds } });
    }
    const { id, name, description, countdown_seconds } = playlist;
    return { id, name, description, countdown_seconds, sections };
  };
}

import type { Playlist, PlaylistSection } from "@/bridge/types";

/** The editor's working copy; a section's `seq` is only its identity here, the list order is the playing order. */
export interface PlaylistEditState {
  name: string;
  description: string;
  countdown_seconds: number;
  sections: PlaylistSection[];
}

export const NEW_SECTION_ROUNDS = 4;

export const NEW_PLAYLIST = { name: "Untitled playlist", description: "", countdown_seconds: 0, sections: [] };

export function editStateOf(playlist: Playlist): PlaylistEditState {
  return {
    name: playlist.name,
    description: playlist.description,
    countdown_seconds: playlist.countdown_seconds,
    // The stored sections hold distinct seq values already; they serve as identities.
    sections: [...playlist.sections],
  };
}

function freshSeq(sections: readonly PlaylistSection[]): number {
  return Math.max(-1, ...sections.map((s) => s.seq)) + 1;
}

export function addSection(state: PlaylistEditState, presetId: number): PlaylistEditState {
  const section = { breath_cycle_preset_id: presetId, rounds: NEW_SECTION_ROUNDS, seq: freshSeq(state.sections) };
  return { ...state, sections: [...state.sections, section] };
}

export function removeSection(state: PlaylistEditState, seq: number): PlaylistEditState {
  return { ...state, sections: state.sections.filter((s) => s.seq !== seq) };
}

export function changeSection(state: PlaylistEditState, seq: number, presetId: number, rounds: number): PlaylistEditState {
  return {
    ...state,
    sections: state.sections.map((s) => (s.seq === seq ? { ...s, breath_cycle_preset_id: presetId, rounds } : s)),
  };
}

/** What is stored: the working copy as it stands, sections numbered by position. */
export function savePayload(id: number, state: PlaylistEditState): Playlist {
  return {
    id,
    name: state.name,
    description: state.description,
    countdown_seconds: state.countdown_seconds,
    sections: state.sections.map((s, index) => ({ breath_cycle_preset_id: s.breath_cycle_preset_id, rounds: s.rounds, seq: index })),
  };
}

export const payloadText = (playlist: Playlist) => JSON.stringify(playlist);

/** "Untitled" rows and "this playlist" in texts stand in for an empty name. */
export const deleteLabel = (name: string) => (name === "" ? "Delete playlist" : `Delete ${name}`);

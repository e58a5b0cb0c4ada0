import { ArrowLeftIcon, PlusIcon } from "lucide-react";
import { Reorder } from "motion/react";
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { useKeptState } from "../kept-values";
import type { Playlist, PlaylistSection } from "@/bridge/types";
import { Button } from "@/ui/button";
import { EmptyState } from "@/ui/empty-state";
import { secondsOr } from "../breathing/format";
import { PresetPopover } from "../breathing/PresetPopover";
import { SliderRow } from "../breathing/SliderRow";
import { AUTO_SAVE_DELAY_MS } from "../editable-settings";
import { NameFields } from "../NameFields";
import { useSettings } from "../settings-context";
import { addSection, changeSection, editStateOf, payloadText, removeSection, savePayload, type PlaylistEditState } from "./playlist-edit";
import { PlaylistSectionRow } from "./PlaylistSectionRow";
import { SectionPresetDialog } from "./SectionPresetDialog";

const NAME_MAX = 64;
const DESCRIPTION_MAX = 240;
const countdownText = secondsOr("Off");

/** The editor's working copy, and the text of the save payload last sent for it. */
interface PlaylistDraft {
  working: PlaylistEditState;
  lastSent: string;
}

/**
 * The draft lives from the editor's opening to its closing. It is kept by the playlist's id, so
 * that a settings page made again meanwhile opens on the same edits and does not send again what
 * was refused.
 */
function usePlaylistDraft(playlist: Playlist) {
  const working = editStateOf(playlist);
  return useKeptState<PlaylistDraft>(`playlists.editor.${playlist.id}`, {
    working,
    lastSent: payloadText(savePayload(playlist.id, working)),
  });
}

/**
 * Sends the working copy 300 ms after it last changed, unless it is what was
 * last sent; a refused save is not sent again until the next different edit.
 */
function usePlaylistAutoSave(id: number, { working, lastSent }: PlaylistDraft, setDraft: Dispatch<SetStateAction<PlaylistDraft>>) {
  const { updatePlaylist } = useSettings();
  useEffect(() => {
    const timer = setTimeout(() => {
      const payload = savePayload(id, working);
      const text = payloadText(payload);
      if (text === lastSent) return;
      setDraft((draft) => ({ ...draft, lastSent: text }));
      updatePlaylist!(payload).catch((error: unknown) => console.error("Failed to save playlist", error));
    }, AUTO_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [id, working, lastSent, setDraft, updatePlaylist]);
}

export function PlaylistEditor({ playlist, onClose }: { playlist: Playlist; onClose: () => void }) {
  const { presets } = useSettings();
  const [draft, setDraft] = usePlaylistDraft(playlist);
  const { working } = draft;
  const [changing, setChanging] = useState<{ open: boolean; section?: PlaylistSection }>({ open: false });
  usePlaylistAutoSave(playlist.id, draft, setDraft);

  const edit = (fn: (state: PlaylistEditState) => PlaylistEditState) => setDraft((d) => ({ ...d, working: fn(d.working) }));
  const presetOf = (section: PlaylistSection) => presets.find((p) => p.id === section.breath_cycle_preset_id);
  // The dialog follows the section as the working copy changes it.
  const changedSection = changing.section && working.sections.find((s) => s.seq === changing.section!.seq);

  return (
    <div className="flex flex-col gap-5">
      <button
        type="button"
        className="flex w-fit cursor-pointer items-center gap-1 text-(length:--text-xs) text-muted-foreground hover:text-foreground"
        onClick={onClose}
      >
        <ArrowLeftIcon className="size-3.5" />
        All playlists
      </button>
      <NameFields
        name={working.name}
        description={working.description}
        nameMax={NAME_MAX}
        descriptionMax={DESCRIPTION_MAX}
        namePlaceholder="e.g. Morning ritual"
        descriptionPlaceholder="What is this playlist for?"
        onNameChange={(name) => edit((w) => ({ ...w, name }))}
        onDescriptionChange={(description) => edit((w) => ({ ...w, description }))}
      />
      <SliderRow
        label="Countdown"
        min={0}
        max={30}
        value={working.countdown_seconds}
        format={countdownText}
        onChange={(countdown_seconds) => edit((w) => ({ ...w, countdown_seconds }))}
      />
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">
          Sections <span className="text-muted-foreground">({working.sections.length})</span>
        </span>
        <PresetPopover
          value={undefined}
          trigger={() => (
            <Button variant="ghost" size="sm">
              <PlusIcon />
              Add Section
            </Button>
          )}
          onChange={(preset) => edit((w) => addSection(w, preset.id))}
        />
      </div>
      {working.sections.length === 0 ? (
        <EmptyState>No sections yet. Add one to start building this playlist.</EmptyState>
      ) : (
        <Reorder.Group
          axis="y"
          values={working.sections}
          onReorder={(sections: PlaylistSection[]) => edit((w) => ({ ...w, sections }))}
          className="flex flex-col gap-2"
        >
          {working.sections.map((section, index) => (
            <PlaylistSectionRow
              key={section.seq}
              section={section}
              position={index + 1}
              preset={presetOf(section)}
              onChangePreset={() => {
                if (presetOf(section)) setChanging({ open: true, section });
              }}
              onRemove={() => edit((w) => removeSection(w, section.seq))}
            />
          ))}
        </Reorder.Group>
      )}
      {changedSection && (
        <SectionPresetDialog
          open={changing.open}
          onOpenChange={(open) => setChanging((c) => ({ ...c, open }))}
          section={changedSection}
          onUse={(presetId, rounds) => edit((w) => changeSection(w, changedSection.seq, presetId, rounds))}
        />
      )}
    </div>
  );
}

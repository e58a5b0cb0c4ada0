import { ListMusicIcon, PencilIcon, PlusIcon, WindIcon } from "lucide-react";
import { useState } from "react";
import { BreathingPatternConfig, type PlaylistPatternPayload, type StaticPatternPayload } from "@/breathing/records";
import type { Playlist } from "@/bridge/types";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { EmptyState } from "@/ui/empty-state";
import { IconButton } from "@/ui/icon-button";
import { Popover, PopoverContent, PopoverList, PopoverListItem, PopoverTrigger } from "@/ui/popover";
import { useSettingsFormNavigation } from "../navigation";
import { PatternDigits } from "../presets/PatternDigits";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { numberOr, rounds, secondsOr } from "./format";
import { chosenPlaylistFirst, staticPatternOf, withPattern } from "./pattern-values";
import { PresetGrid } from "./PresetGrid";
import { PresetPopover } from "./PresetPopover";
import { SliderRow } from "./SliderRow";

const countdownText = secondsOr("None");
const roundsText = numberOr("None");

function SwitchToPlaylist() {
  const { playlists, update } = useSettings();
  const { setActiveSection } = useSettingsFormNavigation();
  const [open, setOpen] = useState(false);
  const button = (
    <Button variant="glass-primary" className="self-center">
      <ListMusicIcon />
      Switch to Playlist
    </Button>
  );
  if (playlists.length === 0) {
    return (
      <Button variant="glass-primary" className="mt-16 self-center" onClick={() => setActiveSection("playlists")}>
        <ListMusicIcon />
        Switch to Playlist
      </Button>
    );
  }
  return (
    <div className="mt-16 flex justify-center">
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>{button}</PopoverTrigger>
        <PopoverContent
          aria-label="Playlists"
          side="top"
          className="flex w-auto min-w-[336px] flex-col gap-1 rounded-[14px] p-2 backdrop-blur-md"
        >
          <PopoverList aria-label="Playlists" className="flex flex-col gap-1">
            {playlists.map((playlist, index) => {
              const empty = playlist.sections.length === 0;
              return (
                <PopoverListItem
                  key={playlist.id}
                  role="option"
                  aria-selected={false}
                  disabled={empty}
                  first={index === 0}
                  onClick={() => {
                    if (empty) return;
                    update((s) => withPattern(s, { Playlist: { playlist_id: playlist.id } }));
                    setOpen(false);
                  }}
                >
                  <div className="flex min-w-0 flex-1 flex-col">
                    <span className="text-(length:--text-sm) font-medium">{playlist.name}</span>
                    <span className="text-(length:--text-xs) text-muted-foreground">{playlist.description}</span>
                    {empty && <i className="text-(length:--text-xs) text-muted-foreground">No sections, add sections to use.</i>}
                  </div>
                  <span className="text-(length:--text-xs) text-muted-foreground">{`${playlist.sections.length} sections`}</span>
                </PopoverListItem>
              );
            })}
          </PopoverList>
          <Button variant="dashed" size="sm" className="w-full" onClick={() => setActiveSection("playlists")}>
            <PlusIcon />
            Create Playlist
          </Button>
        </PopoverContent>
      </Popover>
    </div>
  );
}

function StaticPatternEditor({ pattern, isOnboarding }: { pattern: StaticPatternPayload; isOnboarding: boolean }) {
  const { presets, update, createPreset, updatePreset, deletePreset } = useSettings();
  const preset = presets.find((p) => p.id === pattern.preset_id);
  if (!preset) return null;
  const setStatic = (next: Partial<StaticPatternPayload>) => update((s) => withPattern(s, { Static: { ...pattern, ...next } }));
  return (
    <>
      <PresetGrid
        presets={presets}
        value={preset}
        onChange={(chosen) => setStatic({ preset_id: chosen.id })}
        onCreatePreset={createPreset}
        onUpdatePreset={updatePreset}
        onDeletePreset={deletePreset}
      />
      <SliderRow
        label="Countdown"
        min={0}
        max={30}
        value={pattern.countdown_seconds}
        format={countdownText}
        onChange={(countdown_seconds) => setStatic({ countdown_seconds })}
      />
      <SliderRow label="Rounds" min={0} max={30} value={pattern.rounds} format={roundsText} onChange={(r) => setStatic({ rounds: r })} />
      {!isOnboarding && <SwitchToPlaylist />}
    </>
  );
}

function PlaylistCard({ playlist, chosen, onChoose }: { playlist: Playlist; chosen: boolean; onChoose: () => void }) {
  const { presets } = useSettings();
  const { setActiveSection } = useSettingsFormNavigation();
  return (
    // A click on a card is a pointer shortcut; by keyboard another playlist is chosen through
    // "Switch to Preset" and then the "Switch to Playlist" list.
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events
    <div
      data-testid="playlist-card"
      className={cn(
        "flex flex-col rounded-[14px] border",
        chosen ? "border-primary/40 bg-muted/40" : "cursor-pointer border-transparent bg-foreground/[0.03] hover:bg-muted/75",
      )}
      onClick={chosen ? undefined : onChoose}
    >
      <div className="flex items-center gap-3 px-3 py-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="truncate text-(length:--text-sm) font-medium">{playlist.name}</span>
          <span className="truncate text-(length:--text-xs) text-muted-foreground">{playlist.description}</span>
        </div>
        <span className="text-(length:--text-xs) text-muted-foreground">{`${playlist.sections.length} sections`}</span>
        <IconButton
          aria-label="Edit playlist"
          onClick={(e) => {
            e.stopPropagation();
            setActiveSection("playlists");
          }}
        >
          <PencilIcon className="size-3.5" />
        </IconButton>
      </div>
      {chosen && (
        <div className="border-t border-foreground/10 p-3">
          {playlist.sections.length === 0 ? (
            <EmptyState>No sections yet. Add some in the Playlists settings.</EmptyState>
          ) : (
            <ol className="flex flex-col gap-2">
              {playlist.sections.map((section, index) => {
                const preset = presets.find((p) => p.id === section.breath_cycle_preset_id);
                return (
                  <li key={`${section.seq}-${index}`} className="flex items-center gap-3">
                    <span className="flex size-6 items-center justify-center rounded-md bg-muted text-(length:--text-2xs)">
                      {index + 1}
                    </span>
                    <div className="flex min-w-0 flex-1 flex-col">
                      <span className="truncate text-(length:--text-xs)">{preset ? preset.label : <i>Unknown preset</i>}</span>
                      <span className="truncate text-(length:--text-2xs) text-muted-foreground">
                        {preset?.description || <i>No description</i>}
                      </span>
                    </div>
                    {preset && <PatternDigits pattern={preset.pattern} />}
                    <span className="text-(length:--text-xs) text-muted-foreground" title={rounds(section.rounds)}>
                      {`×${section.rounds}`}
                    </span>
                  </li>
                );
              })}
            </ol>
          )}
        </div>
      )}
    </div>
  );
}

function PlaylistPatternPicker({ pattern }: { pattern: PlaylistPatternPayload }) {
  const { playlists, update } = useSettings();
  return (
    <>
      <div className="flex flex-col gap-2">
        {chosenPlaylistFirst(playlists, pattern.playlist_id).map((playlist) => (
          <PlaylistCard
            key={playlist.id}
            playlist={playlist}
            chosen={playlist.id === pattern.playlist_id}
            onChoose={() => update((s) => withPattern(s, { Playlist: { playlist_id: playlist.id } }))}
          />
        ))}
      </div>
      <div className="mt-8 flex justify-center">
        <PresetPopover
          value={undefined}
          trigger={() => (
            <Button variant="glass-primary">
              <WindIcon />
              Switch to Preset
            </Button>
          )}
          onChange={(preset) => update((s) => withPattern(s, staticPatternOf(preset)))}
        />
      </div>
    </>
  );
}

export function BreathingPromptSection({ isOnboarding = false }: { isOnboarding?: boolean }) {
  const { settings } = useSettings();
  const pattern = settings.pattern;
  return (
    <SettingsCard description="Customize the breathing exercise that plays each reminder.">
      {BreathingPatternConfig.isStatic(pattern) ? (
        <StaticPatternEditor pattern={pattern.Static} isOnboarding={isOnboarding} />
      ) : (
        <PlaylistPatternPicker pattern={pattern.Playlist} />
      )}
    </SettingsCard>
  );
}

import { motion } from "motion/react";
import { calculateProgress, type PlayerState } from "@/breathing/player-state";
import { sectionMeta, type ResolvedPlaylist, type ResolvedPlaylistSection } from "@/breathing/sequence";
import { cn } from "@/ui/cn";

function PlaylistSectionCard({
  section,
  active,
  progress,
  onSelect,
}: {
  section: ResolvedPlaylistSection;
  active: boolean;
  progress: number;
  onSelect: () => void;
}) {
  const { label, description } = sectionMeta(section.preset);
  return (
    <motion.button
      type="button"
      data-active={active}
      className="flex w-full max-w-[400px] cursor-pointer flex-col gap-2 rounded-[14px] border bg-accent/20 p-3 text-left"
      initial={false}
      animate={{ opacity: active ? 1 : 0.4 }}
      onClick={onSelect}
    >
      <span className="truncate text-lg leading-tight">{label}</span>
      <span className="truncate text-(length:--text-xs) text-muted-foreground">{description}</span>
      <span className={cn("block h-1 w-full overflow-hidden rounded-full", active && "bg-primary-300/5")}>
        <span
          data-testid="section-progress"
          className="block h-full rounded-full bg-primary"
          style={{ width: `${((active ? progress : 0) * 100).toFixed(1)}%` }}
        />
      </span>
    </motion.button>
  );
}

/** The playlist's entries beside the orb, the played one lit and filled; a click jumps to an entry. */
export function PlaylistSideList({
  playlist,
  state,
  sequenceIndex,
  onSelect,
}: {
  playlist: ResolvedPlaylist;
  state: PlayerState;
  sequenceIndex: number;
  onSelect: (index: number) => void;
}) {
  return (
    <div
      data-testid="playlist-side-list"
      className="absolute top-1/2 left-12 z-20 hidden w-84 -translate-y-1/2 flex-col text-foreground/60 @lg:flex @min-[1152px]:left-8 @min-[1920px]:left-12 @min-[2304px]:left-[12.5%]"
    >
      <p className="font-mono text-(length:--text-xs) tracking-[0.1em] text-muted-foreground uppercase">Playlist</p>
      <p className="mb-2 text-(length:--text-lg) font-semibold">{playlist.name}</p>
      <div className="flex flex-col gap-3">
        {playlist.sections.map((section, index) => (
          <PlaylistSectionCard
            // The entries never change while the list is shown; a preset may stand twice.
            key={index}
            section={section}
            active={index === sequenceIndex}
            progress={calculateProgress(state, section.rounds)}
            onSelect={() => onSelect(index)}
          />
        ))}
      </div>
    </div>
  );
}

import { AnimatePresence, motion } from "motion/react";
import { dragRegionProps } from "@/app/drag-region";
import type { BreathingPlayerView } from "@/breathing/use-breathing-player";
import type { VisualsSettings } from "@/bridge/types";
import { BreathingVisualization } from "@/orb/BreathingVisualization";

/** The round orb window: fades in, shrinks away when playing stops; the whole orb drags the window. */
export function MicroOrb({
  player,
  playing,
  onTap,
  visuals,
  onDrawn,
}: {
  player: BreathingPlayerView;
  playing: boolean;
  onTap: () => void;
  visuals: VisualsSettings;
  /** Hears when the orb's first frame has been drawn. */
  onDrawn: () => void;
}) {
  const sequence = player.sequences[player.sequenceIndex];
  return (
    <AnimatePresence>
      {playing && (
        <motion.div
          key="micro-orb"
          data-testid="micro-orb"
          className="relative size-full overflow-hidden rounded-full p-1"
          initial={{ opacity: 0, scale: 0.7 }}
          animate={{ opacity: 1, scale: 1 }}
          exit={{ opacity: 0, scale: 0 }}
          transition={{ duration: 0.5 }}
        >
          <div className="size-full rounded-full p-2 text-xs [transform:translate3d(0,0,0)] backface-hidden perspective-[1000px]">
            {sequence && (
              <BreathingVisualization
                kind="breathing"
                visuals={visuals}
                sequence={sequence}
                state={player.state}
                frames={player.frames}
                onDrawn={onDrawn}
                className="z-10 rounded-full"
              />
            )}
          </div>
          {/* A pointer gesture over the orb; from the keyboard the close keys end the micro breath. */}
          {/* eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions */}
          <div
            {...dragRegionProps}
            data-testid="micro-orb-overlay"
            className="absolute inset-0 z-40"
            onClick={onTap}
            onDoubleClick={onTap}
          />
        </motion.div>
      )}
    </AnimatePresence>
  );
}

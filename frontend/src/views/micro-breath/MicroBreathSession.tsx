import { useCallback, useRef, useState } from "react";
import { useCloseKeys } from "@/app/close-keys";
import type { BreathingSequence } from "@/breathing/sequence";
import { useBreathingPlayer } from "@/breathing/use-breathing-player";
import type { Settings } from "@/bridge/types";
import { useClosePrompt } from "@/data/prompt/commands";
import { shownOfState } from "@/orb/orb-inputs";
import { MicroOrb } from "./MicroOrb";
import { useDoubleClick } from "./use-double-click";

const CLOSE_AFTER_MS = 500;
const MICRO_ORB = "orb";

/** One playing micro breath: it ends by itself, by a double click on the orb or by a close key. */
export function MicroBreathSession({ sequences, settings }: { sequences: readonly BreathingSequence[]; settings: Settings }) {
  const [playing, setPlaying] = useState(true);
  const ending = useRef(false);
  const closePrompt = useClosePrompt("MicroBreath");

  // One end per micro breath: a close key during the fade-out or the player
  // finishing after a double click must not close the window twice.
  const end = useCallback(() => {
    if (ending.current) return;
    ending.current = true;
    setPlaying(false);
    setTimeout(closePrompt, CLOSE_AFTER_MS);
  }, [closePrompt]);

  const player = useBreathingPlayer(sequences, {
    onFinish: end,
    shown: (state, index) => shownOfState(sequences[index], state, index),
    // The breath starts once the orb is on screen.
    view: () => MICRO_ORB,
  });
  useCloseKeys(end);
  const tap = useDoubleClick(end);

  return (
    <div className="flex size-full items-center justify-center font-sans">
      <MicroOrb player={player} playing={playing} onTap={tap} visuals={settings.visuals} onDrawn={() => player.drawn(MICRO_ORB)} />
    </div>
  );
}

import type { StreakCriteriaProgress, StreakSettings } from "@/bridge/types";
import { showsStreakScreen } from "./end-screen";
import { PoemEndScreen } from "./PoemEndScreen";
import { StreakEndScreen } from "./StreakEndScreen";

export interface SessionEndScreenProps {
  streakSettings: StreakSettings;
  /** Today's progress fetched when the session started; absent when that fetch did not succeed. */
  progressBefore: StreakCriteriaProgress | undefined;
  /** Today's progress fetched after this session was recorded; absent when that fetch failed. */
  progressAfter: StreakCriteriaProgress | undefined;
  /** Closes the prompt; called once, when the screen's time is up. */
  onCompleted: () => void;
}

/** What follows a session played to its end: today's streak progress, or a quiet check mark and poem. */
export function SessionEndScreen({ streakSettings, progressBefore, progressAfter, onCompleted }: SessionEndScreenProps) {
  if (showsStreakScreen(streakSettings, progressBefore, progressAfter)) {
    return <StreakEndScreen progressBefore={progressBefore!} progressAfter={progressAfter!} onCompleted={onCompleted} />;
  }
  return <PoemEndScreen onCompleted={onCompleted} />;
}

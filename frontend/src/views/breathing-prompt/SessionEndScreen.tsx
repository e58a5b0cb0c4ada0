import { useEffect, useEffectEvent } from "react";
import type { StreakCriteriaProgress, StreakSettings } from "@/bridge/types";

export interface SessionEndScreenProps {
  streakSettings: StreakSettings;
  /** Today's progress fetched when the session started; absent when that fetch did not succeed. */
  progressBefore: StreakCriteriaProgress | undefined;
  /** Today's progress fetched after this session was recorded; absent when that fetch failed. */
  progressAfter: StreakCriteriaProgress | undefined;
  /** Closes the prompt; called once. */
  onCompleted: () => void;
}

/**
 * What follows a session played to its end. The streak and poem screens are not
 * part of this build, so it hands over to the prompt's close as soon as it shows.
 */
export function SessionEndScreen({ onCompleted }: SessionEndScreenProps) {
  const complete = useEffectEvent(onCompleted);
  useEffect(() => complete(), []);
  return null;
}

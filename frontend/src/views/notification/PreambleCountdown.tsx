import { useEffect, useEffectEvent, useState } from "react";

const pad = (value: number) => String(value).padStart(2, "0");

/** Whole seconds as mm:ss; 29 s read 00:29. */
export function formatCountdown(seconds: number): string {
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

/**
 * Counts down from `duration` − 1 and calls `onFinish` at 0. Each second is timed
 * from the moment the previous value was shown; key it by the duration to restart.
 */
export function PreambleCountdown({ duration, onFinish }: { duration: number; onFinish: () => void }) {
  const [left, setLeft] = useState(duration - 1);
  const finish = useEffectEvent(onFinish);
  useEffect(() => {
    if (left <= 0) {
      finish();
      return;
    }
    const timer = setTimeout(() => setLeft(left - 1), 1_000);
    return () => clearTimeout(timer);
  }, [left]);
  return <span data-testid="preamble-countdown">{formatCountdown(Math.max(left, 0))}</span>;
}

import { useCallback, useRef } from "react";

/**
 * A tap function that calls `handler` when two taps come less than `interval`
 * ms apart. Clicks and double-click events both count as taps, so a double click
 * is seen whichever of its events reach the page.
 */
export function useDoubleClick(handler: () => void, interval = 300, now: () => number = Date.now): () => void {
  const last = useRef(0);
  return useCallback(() => {
    const time = now();
    if (time - last.current < interval) {
      last.current = 0;
      handler();
    } else {
      last.current = time;
    }
  }, [handler, interval, now]);
}

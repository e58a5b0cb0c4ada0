// How view content changes: the new enters from a little smaller, the old
// leaves shrinking, and (in a presence that waits) the new enters only after.
export const contentFade = {
  initial: { opacity: 0, scale: 0.9 },
  animate: { opacity: 1, scale: 1 },
  exit: { opacity: 0, scale: 0.7 },
  transition: { duration: 0.2 },
} as const;

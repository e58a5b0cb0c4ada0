import { useEffect, useState, type ReactNode } from "react";
import { firstShown } from "./first-shown";

/**
 * Draws its children from the first time the window is on screen, and keeps them from then on:
 * what only a shown window needs (a view's visible parts, which hold most of an idle page's
 * memory) waits, while the view around it loads its data at start.
 */
export function WhenFirstShown({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState(() => document.visibilityState === "visible");
  useEffect(() => {
    if (shown) return;
    let current = true;
    void firstShown().then(() => {
      if (current) setShown(true);
    });
    return () => {
      current = false;
    };
  }, [shown]);
  return shown ? children : null;
}

import { useEffect, useState } from "react";
import { listAvailableShortcuts } from "@/bridge/commands/list-available-shortcuts";
import type { Shortcut } from "@/bridge/types";

export const SHORTCUTS_REFRESH_MS = 10_000;

/**
 * The shortcuts the system's tool lists, asked at start, every 10 s and on
 * every focus, so shortcuts made or removed there show up soon. A failure
 * (there is no such tool on most systems) keeps the last list and says nothing.
 * While the window is hidden nobody sees the list, so the 10 s round stops and
 * starts again, with a fresh list, when the window shows.
 */
export function useAvailableShortcuts(): { shortcuts: Shortcut[]; isFetched: boolean } {
  const [state, setState] = useState<{ shortcuts: Shortcut[]; isFetched: boolean }>({ shortcuts: [], isFetched: false });
  useEffect(() => {
    let mounted = true;
    const refresh = () => {
      listAvailableShortcuts().then(
        (shortcuts) => {
          if (mounted) setState({ shortcuts, isFetched: true });
        },
        () => {},
      );
    };
    let timer: ReturnType<typeof setInterval> | undefined;
    const follow = () => {
      clearInterval(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      refresh();
      timer = setInterval(refresh, SHORTCUTS_REFRESH_MS);
    };
    refresh();
    if (document.visibilityState !== "hidden") timer = setInterval(refresh, SHORTCUTS_REFRESH_MS);
    document.addEventListener("visibilitychange", follow);
    window.addEventListener("focus", refresh);
    return () => {
      mounted = false;
      clearInterval(timer);
      document.removeEventListener("visibilitychange", follow);
      window.removeEventListener("focus", refresh);
    };
  }, []);
  return state;
}

import { useEffect, type DependencyList } from "react";

export function isCloseKey(event: Pick<KeyboardEvent, "key" | "metaKey">): boolean {
  const key = event.key.toLowerCase();
  return key === "escape" || (key === "q" && event.metaKey);
}

/**
 * Calls `handler` on Escape or Meta+Q while the component is mounted. A key
 * press an open dialog, popover or select list already handled (it cancels the
 * default action when it closes on Escape) does not reach the handler.
 */
export function useCloseKeys(handler: () => void, extraDependencies: DependencyList = []): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isCloseKey(event)) return;
      event.preventDefault();
      handler();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
    // The listener follows the handler and whatever else the caller names.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [handler, ...extraDependencies]);
}

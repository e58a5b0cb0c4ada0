import { useEffect, useState } from "react";
import { firstShown } from "./first-shown";

/**
 * Code a page fetches only when it first needs it: every page stays loaded all day, and code it
 * has never run still costs memory in the web process. `load` starts the fetch (once) and may be
 * called early, where the need is known before the render that uses it.
 */
export interface OnDemand<T> {
  load(): Promise<T>;
  /** The module, once it has come. */
  readonly loaded: T | undefined;
}

export function onDemand<T>(importer: () => Promise<T>): OnDemand<T> {
  let pending: Promise<T> | undefined;
  let loaded: T | undefined;
  return {
    load() {
      pending ??= importer().then(
        (module) => (loaded = module),
        (error: unknown) => {
          // A later need tries again instead of keeping the failure.
          pending = undefined;
          throw error;
        },
      );
      return pending;
    },
    get loaded() {
      return loaded;
    },
  };
}

/** The module while `wanted` has been true once and it has come; it is fetched the first time `wanted` is true. */
export function useOnDemand<T>(code: OnDemand<T>, wanted: boolean): T | undefined {
  const [module, setModule] = useState<T | undefined>(code.loaded);
  useEffect(() => {
    if (!wanted || module) return;
    let current = true;
    code.load().then(
      (loaded) => {
        if (current) setModule(() => loaded);
      },
      (error: unknown) => console.error("loading a part of the page failed", error),
    );
    return () => {
      current = false;
    };
  }, [code, wanted, module]);
  return module ?? code.loaded;
}

/** How long after its page has loaded an idle prefetch starts: once the four pages' own start is over. */
export const PREFETCH_AFTER_LOAD_MS = 1_500;

/**
 * Fetches `code` a moment after the page has loaded, so that its first use does not wait for it:
 * for what must draw the moment its event comes (the prompt, the notification card), where
 * fetching and compiling the code then was most of the first show's wait. Code fetched and not
 * yet run costs the idle page little (the view it draws is what costs).
 */
export function usePrefetchAfterLoad(code: OnDemand<unknown>): void {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const start = () => {
      timer = setTimeout(() => void code.load().catch(() => {}), PREFETCH_AFTER_LOAD_MS);
    };
    if (document.readyState === "complete") start();
    else window.addEventListener("load", start, { once: true });
    return () => {
      window.removeEventListener("load", start);
      clearTimeout(timer);
    };
  }, [code]);
}

/**
 * Starts fetching `code` when the window is first shown: the native side shows the micro breath's
 * and the notification's windows a moment before the event that makes them draw, so the fetch
 * overlaps that. `warmUp`, when given, runs once the code has come: what the view runs first, run
 * in that moment so that the view's first draw runs code that has run before.
 */
export function useLoadWhenShown<T>(code: OnDemand<T>, warmUp?: (module: T) => void): void {
  useEffect(() => {
    let current = true;
    void firstShown()
      .then(async () => {
        if (!current) return;
        const module = await code.load();
        if (current) warmUp?.(module);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [code, warmUp]);
}

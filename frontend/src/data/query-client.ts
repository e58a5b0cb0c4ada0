import { focusManager, notifyManager, QueryClient } from "@tanstack/react-query";

const RETRIES = 2;
const FIRST_RETRY_MS = 2_000;
const RETRY_JITTER_MS = 1_000;
const LONGEST_RETRY_MS = 10_000;

/** 2 s, then 4 s, each plus up to 1 s of jitter so pages do not retry in step; never over 10 s. */
export function retryDelay(attempt: number, random: () => number = Math.random): number {
  return Math.min(FIRST_RETRY_MS * 2 ** attempt + random() * RETRY_JITTER_MS, LONGEST_RETRY_MS);
}

/**
 * The page's one query client. The library's defaults differ from what the
 * pages rely on: data is kept for the page's life, a query fetched once (even
 * unsuccessfully) is fetched again only on focus, reconnection or invalidation,
 * and the commands answer locally, so the browser's idea of being offline must
 * not hold them back.
 *
 * Answers never go stale by age: the library fetches a stale query whenever a
 * mounted component switches its key to it (a statistics range chosen again),
 * which must show the cached answer instead. Focus and reconnection therefore
 * refetch every mounted query whatever its age, and invalidation marks stale.
 *
 * The library hands each answer on to the components through a zero timeout,
 * so an answer would wait for the page's timers; a page's clock is not a given
 * (the pages' tests pause and drive it), while an answer of the native side is
 * complete when it arrives. Answers are therefore handed on as microtasks, in
 * the same batches.
 */
export function createQueryClient(): QueryClient {
  notifyManager.setScheduler(queueMicrotask);
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: RETRIES,
        retryDelay: (attempt) => retryDelay(attempt),
        staleTime: Infinity,
        gcTime: Infinity,
        refetchOnMount: false,
        retryOnMount: false,
        refetchOnWindowFocus: "always",
        refetchOnReconnect: "always",
        networkMode: "always",
      },
      mutations: {
        retry: false,
        networkMode: "always",
      },
    },
  });
}

/**
 * The library watches only the page's visibility; a web view that stays visible
 * while another window had the focus must refetch when it gets the focus back.
 */
export function followWindowFocus(win: Window = window): void {
  focusManager.setEventListener((setFocused) => {
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    const onVisibility = () => setFocused(win.document.visibilityState === "visible" ? undefined : false);
    win.addEventListener("focus", onFocus);
    win.addEventListener("blur", onBlur);
    win.document.addEventListener("visibilitychange", onVisibility);
    return () => {
      win.removeEventListener("focus", onFocus);
      win.removeEventListener("blur", onBlur);
      win.document.removeEventListener("visibilitychange", onVisibility);
    };
  });
}

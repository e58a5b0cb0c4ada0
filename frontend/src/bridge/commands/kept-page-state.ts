import { invoke } from "../transport";

/**
 * Hands the program what this window's next page should start from, and whether this page is at
 * rest: only then may the program make the page again while its window is hidden.
 */
export function keepPageState(state: unknown, renewable: boolean): Promise<void> {
  return invoke<void>("keep_page_state", { state, renewable });
}

/** What the last page of this window handed over, or null. */
export function keptPageState<T>(): Promise<T | null> {
  return invoke<T | null>("kept_page_state");
}

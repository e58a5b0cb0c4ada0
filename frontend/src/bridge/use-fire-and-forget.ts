import { useCallback } from "react";

/** The one way a command that nobody waits for reports that it failed: "<what> failed" on the console. */
export const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed`, error);

/**
 * A callback that sends `command` and goes on at once, for the commands a page fires and
 * forgets (closing a window or a prompt): its failure is logged, never thrown into the page.
 */
export function useFireAndForget<A extends unknown[]>(what: string, command: (...args: A) => Promise<unknown>): (...args: A) => void {
  return useCallback((...args: A) => void command(...args).catch(logFailure(what)), [what, command]);
}

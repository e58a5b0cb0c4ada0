import { invoke } from "../transport";

/**
 * Tells the program that this page is about to keep its web process busy for a while (the 3D orb's
 * first build, which a software renderer runs on the page's thread), so that its watch over the
 * pages waits longer for an answer. Sent before the work starts; nothing waits for the reply.
 * Outside the program (a view's own tests) there is nobody to tell.
 */
export function expectBusyPage(): void {
  if (!window.__TOLVI__) return;
  invoke<null>("expect_busy_page").catch((error: unknown) => console.error("expect_busy_page failed", error));
}

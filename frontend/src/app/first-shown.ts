/**
 * Resolves once the page's window is on screen, at once when it already is. Every window's page
 * loads at start-up while the window is hidden, and a hidden page has nothing to draw for, so
 * what only a shown window needs can wait for this.
 */
export function firstShown(doc: Document = document): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (doc.visibilityState !== "visible") return;
      doc.removeEventListener("visibilitychange", check);
      resolve();
    };
    doc.addEventListener("visibilitychange", check);
    check();
  });
}

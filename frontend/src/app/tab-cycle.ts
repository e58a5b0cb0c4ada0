import { tabbable, type FocusableElement } from "tabbable";

/**
 * The page is the whole window: Tab from the last control comes back to the first and Shift+Tab
 * from the first goes to the last, as in a desktop window, instead of stopping on the page itself
 * (where nothing shows the focus and Enter does nothing). A focus trap of its own (a dialog's)
 * handles the key first.
 */
export function installTabCycle(doc: Document, signal?: AbortSignal): void {
  doc.addEventListener(
    "keydown",
    (event) => {
      if (event.key !== "Tab" || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
      // Not the popup library's invisible focus guards, nor what an open modal dialog hides.
      const stops = tabbable(doc.body).filter((el) => !el.hasAttribute("data-radix-focus-guard") && !el.closest('[aria-hidden="true"]'));
      const active = doc.activeElement;
      const onPage = !active || active === doc.body || active === doc.documentElement;
      const at = stops.indexOf(active as FocusableElement);
      let next: FocusableElement | undefined;
      if (event.shiftKey) {
        if (onPage || at === 0) next = stops.at(-1);
      } else if (onPage || at === stops.length - 1) {
        next = stops[0];
      }
      if (!next) return;
      event.preventDefault();
      next.focus();
    },
    { signal },
  );
}

// The popup library marks what a modal popup (a dialog, an open select list) hides from screen
// readers with this attribute; it stays focusable, so the keyboard could still wander there.
const HIDDEN_BY_POPUP = "data-aria-hidden";

/** What an open modal popup hides is also inert: neither the keyboard nor a screen reader reaches it. */
export function installModalInert(doc: Document, signal?: AbortSignal): void {
  const view = doc.defaultView;
  if (!view) return;
  const observer = new view.MutationObserver((changes) => {
    for (const change of changes) {
      const el = change.target as HTMLElement;
      el.inert = el.hasAttribute(HIDDEN_BY_POPUP);
    }
  });
  observer.observe(doc.body, { subtree: true, attributes: true, attributeFilter: [HIDDEN_BY_POPUP] });
  signal?.addEventListener("abort", () => observer.disconnect());
}

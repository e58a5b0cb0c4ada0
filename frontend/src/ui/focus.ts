// The keyboard focus ring every control shares.
export const focusRing = "outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50";

// Dialogs and popovers take the theme of the page's root: the settings page's
// root when there is one, else the mount element, else the body.
export function popupContainer(): HTMLElement | undefined {
  if (typeof document === "undefined") return undefined;
  return document.getElementById("page-root") ?? document.getElementById("root") ?? document.body;
}

import { currentLabel, invoke } from "../transport";

// Every window command acts on the page's own window; the label is sent as the shell expects it.

/** Asks to close the window, which the native side turns into hiding it. */
export function closeWindow(): Promise<null> {
  return invoke<null>("plugin:window|close", { label: currentLabel() });
}

export function maximizeWindow(): Promise<null> {
  return invoke<null>("plugin:window|maximize", { label: currentLabel() });
}

export function setFullscreen(): Promise<null> {
  return invoke<null>("plugin:window|set_fullscreen", { label: currentLabel(), value: true });
}

import type { JsonArgs, TolviBridge } from "@injected/api";

/** What the pages need of the native side; `window.__TOLVI__` provides it. */
export type Transport = TolviBridge;

export function transport(): Transport {
  const bridge = window.__TOLVI__;
  if (!bridge) throw new Error("the native bridge is missing: the page runs outside the program");
  return bridge;
}

/** Calls a command; rejects with the command's error value, for the program's commands a text. */
export function invoke<T>(cmd: string, args: JsonArgs = {}): Promise<T> {
  return transport().invoke<T>(cmd, args);
}

/** The label of the window this page runs in. */
export function currentLabel(): string {
  return transport().label;
}

import type { AppEvent } from "../types";
import { invoke, transport } from "../transport";

export type Unlisten = () => Promise<void>;

/** Registers a listener for `event` from any source; resolves once the native side has it. */
export async function listen<T>(event: string, handler: (event: AppEvent<T>) => void): Promise<Unlisten> {
  const bridge = transport();
  const callback = bridge.transformCallback<AppEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await bridge.invoke<number>("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: callback,
    });
  } catch (error) {
    bridge.unregisterCallback(callback);
    throw error;
  }
  return async () => {
    bridge.unregisterCallback(callback);
    await bridge.invoke<null>("plugin:event|unlisten", { event, eventId });
  };
}

/** Sends an event to every native and page listener; no payload key when there is none. */
export function emit(event: string, payload?: unknown): Promise<null> {
  return invoke<null>("plugin:event|emit", payload === undefined ? { event } : { event, payload });
}

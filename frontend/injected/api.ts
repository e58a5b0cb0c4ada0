// The contract between the injected bridge script and the pages (docs/bridge.md).

/** Set by the native side's prelude before the bridge script runs. */
export interface TolviInit {
  label: string;
  platform: string;
}

export type JsonArgs = Record<string, unknown>;

export interface TolviBridge {
  readonly label: string;
  readonly platform: string;
  /** Resolves with the reply's value, rejects with its error (usually a text). */
  invoke<T = unknown>(cmd: string, args?: JsonArgs): Promise<T>;
  /** Registers fn for event messages addressed to the returned number. */
  transformCallback<T = unknown>(fn: (event: T) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

export type InvokeMessage = { kind: "invoke"; id: number; cmd: string; args: JsonArgs };

export type NativeMessage =
  | { kind: "reply"; id: number; ok: true; value: unknown }
  | { kind: "reply"; id: number; ok: false; error: unknown }
  | { kind: "event"; handler: number; event: unknown };

export interface TolviMessageHandler {
  postMessage(text: string): void;
}

export interface BridgeWindow {
  __TOLVI_INIT__?: TolviInit;
  __TOLVI__?: TolviBridge;
  __TOLVI_RECEIVE__?: (message: NativeMessage) => void;
  webkit?: { messageHandlers?: { tolvi?: TolviMessageHandler } };
}

export const DRAG_REGION_ATTRIBUTE = "data-tolvi-drag-region";

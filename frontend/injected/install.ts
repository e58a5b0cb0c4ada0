import { DRAG_REGION_ATTRIBUTE, type BridgeWindow, type InvokeMessage, type JsonArgs, type NativeMessage, type TolviBridge } from "./api";

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

interface Callback {
  fn(event: unknown): void;
  once: boolean;
}

type HostWindow = BridgeWindow & Pick<Window, "document">;

/**
 * Defines `__TOLVI__` and `__TOLVI_RECEIVE__` on the given window and starts
 * turning presses on drag regions into window drags (until `signal` aborts).
 */
export function installBridge(win: HostWindow, signal?: AbortSignal): TolviBridge {
  const init = win.__TOLVI_INIT__;
  const label = typeof init?.label === "string" ? init.label : "";
  const platform = typeof init?.platform === "string" ? init.platform : "";

  const pending = new Map<number, Pending>();
  const callbacks = new Map<number, Callback>();
  let nextCall = 1;
  let nextCallback = 1;

  function post(message: InvokeMessage): void {
    const handler = win.webkit?.messageHandlers?.tolvi;
    if (!handler) throw new Error("the native message handler is missing");
    handler.postMessage(JSON.stringify(message));
  }

  const bridge: TolviBridge = Object.freeze({
    label,
    platform,
    invoke<T>(cmd: string, args: JsonArgs = {}): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        try {
          post({ kind: "invoke", id, cmd, args });
        } catch (error) {
          // Nothing reached the native side, so no reply will ever come for this id.
          // Failures are texts, like the native side's own errors.
          pending.delete(id);
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
          reject(error instanceof Error ? error.message : String(error));
        }
      });
    },
    transformCallback<T>(fn: (event: T) => void, once = false): number {
      const id = nextCallback++;
      callbacks.set(id, { fn, once });
      return id;
    },
    unregisterCallback(id: number): void {
      callbacks.delete(id);
    },
  });

  function receive(message: NativeMessage): void {
    if (message.kind === "reply") {
      const call = pending.get(message.id);
      if (!call) {
        console.warn("tolvi bridge: reply for unknown call", message.id);
        return;
      }
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value);
      else call.reject(message.error);
      return;
    }
    if (message.kind === "event") {
      const callback = callbacks.get(message.handler);
      // A listener dropped while its event was on the way: nothing to call.
      if (!callback) return;
      if (callback.once) callbacks.delete(message.handler);
      try {
        callback.fn(message.event);
      } catch (error) {
        // One failing handler must not keep the native queue's later messages from the page.
        console.error("tolvi bridge: event handler failed", error);
      }
      return;
    }
    console.warn("tolvi bridge: unknown message", message);
  }

  // Read-only, so page code cannot swap the bridge out by mistake.
  Object.defineProperty(win, "__TOLVI__", { value: bridge, enumerable: true, configurable: true });
  Object.defineProperty(win, "__TOLVI_RECEIVE__", { value: receive, enumerable: true, configurable: true });

  installDragRegions(win, bridge, signal);
  return bridge;
}

// How far the pointer moves with the button held before a press on a drag region becomes a drag.
// A press that does not move stays a click: once the window manager has the pointer for a move,
// the page sees neither the release nor a second click, and a double click must still arrive.
export const DRAG_THRESHOLD = 4;

function installDragRegions(win: HostWindow, bridge: TolviBridge, signal?: AbortSignal): void {
  const run = (cmd: string) => {
    bridge.invoke(cmd, { label: bridge.label }).catch((error: unknown) => {
      console.error(`tolvi bridge: ${cmd} failed`, error);
    });
  };
  let pressed: { x: number; y: number } | undefined;
  win.document.addEventListener(
    "mousedown",
    (event) => {
      pressed = undefined;
      if (event.button !== 0) return;
      const target = event.target as Element | null;
      // Only a press on the region itself: buttons and fields inside a region keep their clicks.
      if (typeof target?.hasAttribute !== "function" || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) {
        return;
      }
      if (event.detail === 2) {
        run("plugin:window|internal_toggle_maximize");
      } else if (event.detail === 1) {
        event.preventDefault();
        pressed = { x: event.screenX, y: event.screenY };
      }
    },
    { signal },
  );
  win.document.addEventListener(
    "mousemove",
    (event) => {
      if (!pressed) return;
      if ((event.buttons & 1) === 0) {
        pressed = undefined;
        return;
      }
      if (Math.hypot(event.screenX - pressed.x, event.screenY - pressed.y) < DRAG_THRESHOLD) return;
      pressed = undefined;
      run("plugin:window|start_dragging");
    },
    { signal },
  );
  win.document.addEventListener(
    "mouseup",
    () => {
      pressed = undefined;
    },
    { signal },
  );
}

import type { InvokeMessage, JsonArgs, NativeMessage } from "@injected/api";
import { installBridge } from "@injected/install";

/** Thrown by a handler to make the fake answer the call with `ok: false`. */
export class NativeError extends Error {
  constructor(readonly error: unknown) {
    super(typeof error === "string" ? error : JSON.stringify(error));
  }
}

type Handler = (args: JsonArgs) => unknown;

interface Listener {
  event: string;
  handler: number;
}

/**
 * A native side in the page's own process: it installs the real bridge script
 * over a fake `window.webkit.messageHandlers.tolvi`, records every call and
 * answers through `__TOLVI_RECEIVE__` in call order, as the native queue does.
 */
export class FakeNative {
  readonly calls: InvokeMessage[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<number, Listener>();
  private readonly held = new Map<string, InvokeMessage[]>();
  private nextListener = 1;
  private readonly abort = new AbortController();

  constructor({ label = "settings", platform = "linux" }: { label?: string; platform?: string } = {}) {
    window.__TOLVI_INIT__ = { label, platform };
    window.webkit = { messageHandlers: { tolvi: { postMessage: (text) => this.receive(text) } } };
    installBridge(window, this.abort.signal);
    this.on("plugin:app|version", () => "1.3.2");
  }

  dispose(): void {
    this.abort.abort();
  }

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /** Keeps the replies to `cmd` back until `release` sends them. */
  hold(cmd: string): void {
    this.held.set(cmd, []);
  }

  release(cmd: string): void {
    const waiting = this.held.get(cmd) ?? [];
    this.held.delete(cmd);
    for (const call of waiting) this.answer(call);
  }

  callsOf(cmd: string): InvokeMessage[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** Delivers an event to every page listener registered for it. */
  emit(event: string, payload?: unknown): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event !== event) continue;
      this.send({ kind: "event", handler: listener.handler, event: { event, id, payload } });
    }
  }

  /** Sends a message on a channel the page registered, as the updater sends its download progress. */
  toChannel(handler: number, event: unknown): void {
    this.send({ kind: "event", handler, event });
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  private receive(text: string): void {
    const call = JSON.parse(text) as InvokeMessage;
    this.calls.push(call);
    const waiting = this.held.get(call.cmd);
    if (waiting) waiting.push(call);
    else this.answer(call);
  }

  private answer(call: InvokeMessage): void {
    try {
      this.send({ kind: "reply", id: call.id, ok: true, value: this.run(call) ?? null });
    } catch (failure) {
      if (!(failure instanceof NativeError)) throw failure;
      this.send({ kind: "reply", id: call.id, ok: false, error: failure.error });
    }
  }

  private run({ cmd, args }: InvokeMessage): unknown {
    if (cmd === "plugin:event|listen") {
      const id = this.nextListener++;
      this.listeners.set(id, { event: args.event as string, handler: args.handler as number });
      return id;
    }
    if (cmd === "plugin:event|unlisten") {
      this.listeners.delete(args.eventId as number);
      return null;
    }
    const handler = this.handlers.get(cmd);
    if (!handler) throw new NativeError(`command ${cmd} not found`);
    return handler(args);
  }

  private send(message: NativeMessage): void {
    queueMicrotask(() => window.__TOLVI_RECEIVE__!(message));
  }
}

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InvokeMessage, NativeMessage, TolviBridge } from "./api";
import { installBridge } from "./install";

// The native side as the bridge script sees it: a message handler taking JSON
// text, and replies and events pushed back through __TOLVI_RECEIVE__.
let posted: InvokeMessage[];
let abort: AbortController;

function install(init: Window["__TOLVI_INIT__"] = { label: "notification", platform: "linux" }): TolviBridge {
  window.__TOLVI_INIT__ = init;
  return installBridge(window, abort.signal);
}

const receive = (message: NativeMessage) => window.__TOLVI_RECEIVE__!(message);

beforeEach(() => {
  posted = [];
  abort = new AbortController();
  window.webkit = { messageHandlers: { tolvi: { postMessage: (text: string) => posted.push(JSON.parse(text) as InvokeMessage) } } };
});

afterEach(() => {
  abort.abort();
  delete window.__TOLVI_INIT__;
  delete window.webkit;
});

describe("window.__TOLVI__", () => {
  it("exposes the label and platform the prelude set, and empty texts without a prelude", () => {
    const bridge = install();
    expect([bridge.label, bridge.platform]).toEqual(["notification", "linux"]);
    expect(window.__TOLVI__).toBe(bridge);
    delete window.__TOLVI_INIT__;
    const bare = installBridge(window, abort.signal);
    expect([bare.label, bare.platform]).toEqual(["", ""]);
  });

  it("posts one JSON text per call, numbered, with an empty object for no arguments", () => {
    const bridge = install();
    void bridge.invoke("load_settings");
    void bridge.invoke("close_prompt", { window: "BreathingPrompt" });
    expect(posted).toEqual([
      { kind: "invoke", id: 1, cmd: "load_settings", args: {} },
      { kind: "invoke", id: 2, cmd: "close_prompt", args: { window: "BreathingPrompt" } },
    ]);
  });

  it("settles each call with its own reply, in whatever order the replies come", async () => {
    const bridge = install();
    const first = bridge.invoke("a");
    const second = bridge.invoke("b");
    receive({ kind: "reply", id: 2, ok: false, error: "command b not found" });
    receive({ kind: "reply", id: 1, ok: true, value: { answer: 42 } });
    await expect(first).resolves.toEqual({ answer: 42 });
    await expect(second).rejects.toBe("command b not found");
  });

  it("ignores a second reply to a call already answered", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bridge = install();
    const call = bridge.invoke("a");
    receive({ kind: "reply", id: 1, ok: true, value: 1 });
    receive({ kind: "reply", id: 1, ok: true, value: 2 });
    await expect(call).resolves.toBe(1);
    expect(warn).toHaveBeenCalledWith("tolvi bridge: reply for unknown call", 1);
  });

  it("rejects at once when there is no native handler to post to", async () => {
    delete window.webkit;
    await expect(install().invoke("a")).rejects.toBe("the native message handler is missing");
  });
});

describe("callbacks", () => {
  it("hands an event message's event to the callback it names", () => {
    const bridge = install();
    const heard: unknown[] = [];
    const other = vi.fn();
    const id = bridge.transformCallback((event) => heard.push(event));
    bridge.transformCallback(other);
    const event = { event: "notification", id: 7, payload: { duration: 30 } };
    receive({ kind: "event", handler: id, event });
    receive({ kind: "event", handler: id, event });
    expect(heard).toEqual([event, event]);
    expect(other).not.toHaveBeenCalled();
  });

  it("calls a once-callback a single time and an unregistered one never", () => {
    const bridge = install();
    const once = vi.fn();
    const dropped = vi.fn();
    const onceId = bridge.transformCallback(once, true);
    const droppedId = bridge.transformCallback(dropped);
    bridge.unregisterCallback(droppedId);
    for (const handler of [onceId, onceId, droppedId]) receive({ kind: "event", handler, event: {} });
    expect(once).toHaveBeenCalledTimes(1);
    expect(dropped).not.toHaveBeenCalled();
  });

  it("keeps delivering after a handler throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = install();
    const after = vi.fn();
    const failing = bridge.transformCallback(() => {
      throw new Error("boom");
    });
    const fine = bridge.transformCallback(after);
    receive({ kind: "event", handler: failing, event: {} });
    receive({ kind: "event", handler: fine, event: {} });
    expect(after).toHaveBeenCalledTimes(1);
  });
});

describe("drag regions", () => {
  function send(type: string, target: Element, init: MouseEventInit) {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  }

  const drag = "plugin:window|start_dragging";
  // Each step: a mouse event at a screen point; `buttons` held while it moves.
  type Step = [type: "mousedown" | "mousemove" | "mouseup", x: number, buttons?: number];
  it.each<{ name: string; on: string; button: number; detail: number; steps: Step[]; cmd?: string }>([
    {
      name: "a press that moves drags",
      on: "region",
      button: 0,
      detail: 1,
      steps: [
        ["mousemove", 2, 1],
        ["mousemove", 10, 1],
      ],
      cmd: drag,
    },
    {
      name: "a press that stays put is a click",
      on: "region",
      button: 0,
      detail: 1,
      steps: [
        ["mousemove", 2, 1],
        ["mouseup", 2],
      ],
    },
    {
      name: "moving after the release does not drag",
      on: "region",
      button: 0,
      detail: 1,
      steps: [
        ["mouseup", 0],
        ["mousemove", 50, 0],
      ],
    },
    { name: "a move with the button let go elsewhere does not drag", on: "region", button: 0, detail: 1, steps: [["mousemove", 50, 0]] },
    {
      name: "a double click toggles maximize",
      on: "region",
      button: 0,
      detail: 2,
      steps: [["mousemove", 50, 1]],
      cmd: "plugin:window|internal_toggle_maximize",
    },
    { name: "a press on a child does nothing", on: "child", button: 0, detail: 1, steps: [["mousemove", 50, 1]] },
    { name: "a secondary press does nothing", on: "region", button: 2, detail: 1, steps: [["mousemove", 50, 2]] },
  ])("$name", ({ on, button, detail, steps, cmd }) => {
    install();
    document.body.innerHTML = `<div id="region" data-tolvi-drag-region><button id="child">x</button></div>`;
    const target = document.getElementById(on)!;
    const down = send("mousedown", target, { button, detail, screenX: 0, screenY: 0 });
    for (const [type, x, buttons = 0] of steps) send(type, target, { button, detail, screenX: x, screenY: 0, buttons });
    expect(posted.map((m) => [m.cmd, m.args])).toEqual(cmd ? [[cmd, { label: "notification" }]] : []);
    // The press on the region itself selects no text, whether it becomes a drag or a click.
    expect(down.defaultPrevented).toBe(on === "region" && button === 0 && detail === 1);
  });
});

import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNative } from "../../test/fake-native";
import { emit } from "./shell/event";
import { useAppEvent, useSchedulerClosed, useSchedulerTriggered } from "./use-app-event";
import type { AppEvent, AppWindow, SchedulerEvent } from "./types";

let native: FakeNative;
beforeEach(() => {
  native = new FakeNative({ label: "breathing_prompt" });
});
afterEach(() => native.dispose());

const settle = () => act(async () => {});

function Listener({ name, onEvent }: { name: string; onEvent: (event: AppEvent) => void }) {
  useAppEvent(name, onEvent);
  return null;
}

describe("useAppEvent", () => {
  it("registers once for any target and calls the latest handler after re-renders", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Listener name="notification" onEvent={first} />);
    await settle();
    view.rerender(<Listener name="notification" onEvent={second} />);
    await settle();

    native.emit("notification", { duration: 30 });
    await settle();

    const listens = native.callsOf("plugin:event|listen");
    expect(listens).toHaveLength(1);
    expect(listens[0]!.args).toMatchObject({ event: "notification", target: { kind: "Any" } });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ event: "notification", id: 1, payload: { duration: 30 } });
  });

  it("stops listening on unmount with the listener id it was given", async () => {
    const view = render(<Listener name="scheduler_closed" onEvent={() => {}} />);
    await settle();
    view.unmount();
    await settle();
    expect(native.callsOf("plugin:event|unlisten").map((c) => c.args)).toEqual([{ event: "scheduler_closed", eventId: 1 }]);
  });

  it("stops listening as soon as a registration unmounted before its answer comes", async () => {
    native.hold("plugin:event|listen");
    const handler = vi.fn();
    const view = render(<Listener name="notification" onEvent={handler} />);
    await settle();
    view.unmount();
    await settle();
    expect(native.callsOf("plugin:event|unlisten")).toHaveLength(0);

    native.release("plugin:event|listen");
    await settle();
    native.emit("notification", {});
    await settle();

    expect(native.callsOf("plugin:event|unlisten").map((c) => c.args)).toEqual([{ event: "notification", eventId: 1 }]);
    expect(native.listenerCount("notification")).toBe(0);
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("scheduler events", () => {
  function Prompt({
    variant,
    onTriggered,
    onClosed,
  }: {
    variant: AppWindow;
    onTriggered: (p: SchedulerEvent) => void;
    onClosed: (p: SchedulerEvent) => void;
  }) {
    useSchedulerTriggered(variant, onTriggered);
    useSchedulerClosed(variant, onClosed);
    return null;
  }

  it.each([
    { event: "scheduler_triggered", payload: { Triggered: "BreathingPrompt" }, triggered: 1, closed: 0 },
    { event: "scheduler_triggered", payload: { Triggered: "MicroBreath" }, triggered: 0, closed: 0 },
    { event: "scheduler_triggered", payload: { Closed: "BreathingPrompt" }, triggered: 0, closed: 0 },
    { event: "scheduler_closed", payload: { Closed: "BreathingPrompt" }, triggered: 0, closed: 1 },
    { event: "scheduler_closed", payload: { Closed: "MicroBreath" }, triggered: 0, closed: 0 },
    { event: "scheduler_closed", payload: { Triggered: "BreathingPrompt" }, triggered: 0, closed: 0 },
    { event: "scheduler_triggered", payload: null, triggered: 0, closed: 0 },
    { event: "scheduler_triggered", payload: "BreathingPrompt", triggered: 0, closed: 0 },
  ])("$event with $payload reaches the breathing prompt's handlers $triggered/$closed times", async (c) => {
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const onTriggered = vi.fn();
    const onClosed = vi.fn();
    render(<Prompt variant="BreathingPrompt" onTriggered={onTriggered} onClosed={onClosed} />);
    await settle();
    native.emit(c.event, c.payload);
    await settle();
    expect(onTriggered).toHaveBeenCalledTimes(c.triggered);
    expect(onClosed).toHaveBeenCalledTimes(c.closed);
    if (c.triggered) expect(onTriggered).toHaveBeenCalledWith(c.payload);
  });

  it("writes every scheduler_closed event to the console before filtering it", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    render(<Prompt variant="BreathingPrompt" onTriggered={() => {}} onClosed={() => {}} />);
    await settle();
    native.emit("scheduler_closed", { Closed: "MicroBreath" });
    await settle();
    expect(debug).toHaveBeenCalledWith("event:scheduler_closed", {
      event: "scheduler_closed",
      id: expect.any(Number) as number,
      payload: { Closed: "MicroBreath" },
    });
  });
});

describe("emit", () => {
  it("leaves the payload key out when there is none", async () => {
    native.on("plugin:event|emit", () => null);
    await emit("onboarding:completed");
    await emit("breathing_prompt_preamble_notification_action", { Snooze: 60 });
    expect(native.callsOf("plugin:event|emit").map((c) => c.args)).toEqual([
      { event: "onboarding:completed" },
      { event: "breathing_prompt_preamble_notification_action", payload: { Snooze: 60 } },
    ]);
  });
});

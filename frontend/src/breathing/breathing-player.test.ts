import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { FakeFrameClock } from "../../test/fake-frame-clock";
import { BreathingPlayer } from "./breathing-player";
import { calculateProgress, PlayerState } from "./player-state";
import type { BreathingSequence, SequenceItem } from "./sequence";
import { useBreathingPlayer } from "./use-breathing-player";

const breathing = (rounds: number, ...durations: number[]): SequenceItem => ({
  kind: "breathing",
  phases: durations.map((duration, i) => ({ type: (["inhale", "exhale", "hold-in", "hold-out"] as const)[i]!, duration })),
  rounds,
});
const countdown = (seconds: number): SequenceItem => ({
  kind: "countdown",
  phases: [{ type: "exhale", duration: seconds, instructions: ["Get ready to inhale in..."] }],
  rounds: 1,
});
const seq = (...items: SequenceItem[]): BreathingSequence => ({ sequence: items });

/** A player on a fake frame clock with everything it published, as [sequenceIndex, seq, phase, round, progress]. */
function play(sequences: BreathingSequence[], start = 0, view?: (state: PlayerState, index: number) => string | undefined) {
  const clock = new FakeFrameClock();
  clock.time = start;
  const published: { index: number; state: PlayerState }[] = [];
  const onFinish = vi.fn();
  const player = new BreathingPlayer(sequences, clock, {
    publish: (state, index) => published.push({ index, state }),
    finish: onFinish,
    view,
  });
  player.start();
  const last = () => published[published.length - 1]!;
  const where = () => {
    const { index, state } = last();
    return [index, state.seq, state.phase, state.round, Number(state.progress.toFixed(3))];
  };
  return { clock, player, published, onFinish, last, where };
}

describe("the stepper", () => {
  it("gives the initial state untimed, then walks phases and rounds, each phase ending on progress exactly 1", () => {
    const stepper = PlayerState.iterator(seq(breathing(2, 4, 4)));
    expect(stepper.next().value).toEqual(PlayerState.create());
    const at = (t: number) => stepper.next(t);
    expect(at(1000).value).toMatchObject({ phase: 0, round: 1, progress: 0, phaseProgress: 0 });
    expect(at(3000).value).toMatchObject({ phase: 0, round: 1, progress: 0.5, phaseProgress: 0.25 });
    expect(at(5000).value).toMatchObject({ phase: 0, round: 1, progress: 1, phaseProgress: 0.5 });
    // The next frame starts the next phase at its own time.
    expect(at(5016).value).toMatchObject({ phase: 1, round: 1, progress: 0, phaseProgress: 0.5 });
    expect(at(9016).value).toMatchObject({ phase: 1, round: 1, progress: 1, phaseProgress: 1 });
    expect(at(9032).value).toMatchObject({ phase: 0, round: 2, progress: 0 });
    expect(at(13032).value).toMatchObject({ phase: 0, round: 2, progress: 1 });
    expect(at(13048).value).toMatchObject({ phase: 1, round: 2, progress: 0 });
    expect(at(17048).value).toMatchObject({ phase: 1, round: 2, progress: 1 });
    expect(at(17064).done).toBe(true);
    expect(at(20000).done).toBe(true);
  });

  it("passes over items with 0 rounds, also at the start", () => {
    const stepper = PlayerState.iterator(seq(breathing(0, 4), countdown(1), breathing(0, 4), breathing(1, 2)));
    stepper.next();
    expect(stepper.next(0).value).toMatchObject({ seq: 1, phase: 0, round: 1 });
    expect(stepper.next(1000).value).toMatchObject({ seq: 1, progress: 1 });
    expect(stepper.next(1016).value).toMatchObject({ seq: 3, phase: 0, round: 1, progress: 0 });
    expect(PlayerState.iterator(seq(breathing(0, 4))).next().done).toBe(false);
    const empty = PlayerState.iterator(seq());
    empty.next();
    expect(empty.next(0).done).toBe(true);
  });
});

describe("the player", () => {
  it("plays the first state at once, then one step per frame up to the last phase at progress 1", () => {
    const { clock, onFinish, where } = play([seq(breathing(2, 4, 4))]);
    expect(where()).toEqual([0, 0, 0, 1, 0]);
    clock.frame(2000);
    expect(where()).toEqual([0, 0, 0, 1, 0.5]);
    clock.runUntil(20_000);
    expect(onFinish).toHaveBeenCalledTimes(1);
    // The frame that ends the sequence publishes nothing new.
    expect(where()).toEqual([0, 0, 1, 2, 1]);
    expect(clock.pendingFrames).toBe(0);
  });

  it("goes from a countdown to the first inhale on the frame after the countdown's end", () => {
    const { clock, where, published } = play([seq(countdown(3), breathing(1, 4, 4))]);
    clock.frame(3000);
    expect(where()).toEqual([0, 0, 0, 1, 1]);
    clock.frame(3016);
    expect(where()).toEqual([0, 1, 0, 1, 0]);
    expect(published).toHaveLength(3);
  });

  it("publishes the next sequence's first state in the frame that ends the one before; finishes after the last", () => {
    const { clock, where, onFinish } = play([seq(breathing(1, 1)), seq(breathing(1, 1))]);
    clock.frame(1000);
    clock.frame(1016);
    expect(where()).toEqual([1, 0, 0, 1, 0]);
    expect(onFinish).not.toHaveBeenCalled();
    clock.frame(2016);
    clock.frame(2032);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it("passes over a sequence with nothing to play", () => {
    const { clock, where, onFinish } = play([seq(breathing(0, 1)), seq(breathing(1, 1)), seq()]);
    expect(where()).toEqual([1, 0, 0, 1, 0]);
    clock.frame(1000);
    clock.frame(1016);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it("calls onFinish at once for an empty list and asks for no frame", () => {
    const { clock, onFinish, published } = play([]);
    expect(onFinish).toHaveBeenCalledTimes(1);
    expect(published).toEqual([{ index: 0, state: PlayerState.create() }]);
    expect(clock.pendingFrames).toBe(0);
  });

  it("ends a phase at the next frame after a long gap, skipping nothing", () => {
    const { clock, where } = play([seq(breathing(1, 4, 4))]);
    clock.frame(2000);
    clock.frame(12_000);
    expect(where()).toEqual([0, 0, 0, 1, 1]);
    clock.frame(12_016);
    expect(where()).toEqual([0, 0, 1, 1, 0]);
  });

  it("accepts a first frame stamped before the start, with a progress a hair below 0", () => {
    const { clock, last } = play([seq(breathing(1, 4))], 1000);
    clock.frame(996);
    expect(last().state.progress).toBeCloseTo(-0.001);
    expect(last().state.progress).toBeLessThan(0);
  });

  describe("jumps", () => {
    const three = () => [seq(breathing(1, 1)), seq(breathing(1, 1)), seq(breathing(2, 1))];

    it.each([-1, 3])("to %i change nothing", (index) => {
      const { player, published } = play(three());
      player.jump(index);
      expect(published).toHaveLength(1);
    });

    it("back to the start during the last sequence play everything after it again", () => {
      const { clock, player, where, onFinish } = play(three());
      clock.runUntil(2100);
      expect(where()[0]).toBe(2);
      player.jump(0);
      expect(where()).toEqual([0, 0, 0, 1, 0]);
      clock.runUntil(10_000);
      expect(onFinish).toHaveBeenCalledTimes(1);
    });

    it("after the end restart the frames and finish again", () => {
      const { clock, player, where, onFinish } = play(three());
      clock.runUntil(10_000);
      expect(onFinish).toHaveBeenCalledTimes(1);
      player.jump(1);
      expect(where()).toEqual([1, 0, 0, 1, 0]);
      expect(clock.pendingFrames).toBe(1);
      clock.runUntil(20_000);
      expect(onFinish).toHaveBeenCalledTimes(2);
    });

    it("do nothing once the player is stopped", () => {
      const { clock, player, published } = play(three());
      player.stop();
      player.jump(1);
      clock.frame();
      expect(published).toHaveLength(1);
      expect(clock.pendingFrames).toBe(0);
    });
  });

  describe("with views to wait for", () => {
    // Each item is shown by the view of its kind; the breathing after the countdown by another.
    const kindOf = (sequences: BreathingSequence[]) => (state: PlayerState, index: number) => sequences[index]?.sequence[state.seq]?.kind;
    const played = (sequences: BreathingSequence[]) => play(sequences, 0, kindOf(sequences));

    it("starts a countdown, and the breath in after it, only once each one's view is drawn", () => {
      const { clock, player, where, published } = played([seq(countdown(3), breathing(1, 4, 4))]);
      expect(where()).toEqual([0, 0, 0, 1, 0]);
      expect(clock.pendingFrames).toBe(0);
      clock.time = 2000;
      player.drawn("countdown");
      clock.frame(3500);
      expect(where()).toEqual([0, 0, 0, 1, 0.5]);
      clock.runUntil(5100);
      // The breath in waits at its start: five seconds until its view is drawn count for nothing.
      expect(where()).toEqual([0, 1, 0, 1, 0]);
      const shown = published.length;
      clock.time = 10_000;
      expect(clock.pendingFrames).toBe(0);
      player.drawn("countdown");
      expect(clock.pendingFrames).toBe(0);
      player.drawn("breathing");
      clock.frame(11_000);
      expect(where()).toEqual([0, 1, 0, 1, 0.25]);
      expect(published.length).toBe(shown + 1);
    });

    it.each([
      { name: "a jump to a sequence whose view is on screen plays it at once", to: 1, progress: 0.5 },
      { name: "a jump to one whose view is not waits for it", to: 0, progress: 0 },
    ])("$name", ({ to, progress }) => {
      const sequences = [seq(countdown(2)), seq(breathing(1, 4)), seq(breathing(1, 4))];
      const { clock, player, where } = played(sequences);
      player.drawn("countdown");
      clock.runUntil(2100);
      player.drawn("breathing");
      clock.frame(3000);
      player.jump(to);
      clock.frame(5000);
      expect(where()).toEqual([to, 0, 0, 1, progress]);
    });

    it("keeps no state waiting where the view says there is nothing to draw first", () => {
      const { clock, where } = play([seq(breathing(1, 4))], 0, () => undefined);
      clock.frame(1000);
      expect(where()).toEqual([0, 0, 0, 1, 0.25]);
    });
  });

  it("gives a playlist entry's progress over all its rounds, and 0 for an entry of 0 rounds", () => {
    const state = { seq: 0, phase: 1, progress: 0.5, round: 2, phaseProgress: 0.75 };
    expect(calculateProgress(state, 4)).toBeCloseTo(1 / 4 + 0.75 / 4);
    expect(calculateProgress(state, 0)).toBe(0);
  });
});

describe("useBreathingPlayer", () => {
  it("restarts only for a different list and reads the latest callbacks on every frame", () => {
    const clock = new FakeFrameClock();
    const list = [seq(breathing(1, 1))];
    const first = vi.fn();
    const second = vi.fn();
    const { result, rerender } = renderHook(({ sequences, onFinish }) => useBreathingPlayer(sequences, { onFinish }, clock), {
      initialProps: { sequences: list, onFinish: first },
    });
    act(() => clock.frame(500));
    rerender({ sequences: list, onFinish: second });
    expect(result.current.state.progress).toBe(0.5);
    act(() => clock.runUntil(2000));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);

    rerender({ sequences: [seq(breathing(1, 1))], onFinish: second });
    expect(result.current.state.progress).toBe(0);
    expect(clock.pendingFrames).toBe(1);
  });

  it("redraws only when what is shown changes, while its frames hear every state", () => {
    const clock = new FakeFrameClock();
    const list = [seq(breathing(1, 1, 1))];
    let redraws = 0;
    const heard: number[] = [];
    const { result } = renderHook(() => {
      redraws++;
      return useBreathingPlayer(list, { shown: (state) => `${state.phase}` }, clock);
    });
    const unsubscribe = result.current.frames.subscribe(({ state }) => heard.push(state.phase + state.progress));
    const before = redraws;
    act(() => clock.runUntil(1500));
    // The inhale's frames redraw nothing; the step to the exhale does, once.
    expect(redraws - before).toBe(1);
    expect(result.current.state.phase).toBe(1);
    expect(heard.length).toBeGreaterThan(80);
    expect(result.current.frames.current().state).not.toBe(result.current.state);
    expect(result.current.frames.current().sequence).toBe(list[0]);
    unsubscribe();
    const count = heard.length;
    act(() => clock.frame());
    expect(heard.length).toBe(count);
  });

  it("stops asking for frames once the player is discarded", () => {
    const clock = new FakeFrameClock();
    const list = [seq(breathing(1, 4))];
    const { unmount } = renderHook(() => useBreathingPlayer(list, {}, clock));
    expect(clock.pendingFrames).toBe(1);
    unmount();
    expect(clock.pendingFrames).toBe(0);
  });
});

import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StreakCriteriaProgress, StreakSettings } from "@/bridge/types";
import { pillFigures, showsStreakScreen } from "./end-screen";
import { POEMS } from "./poems";
import { SessionEndScreen } from "./SessionEndScreen";

const streak = (enabled: boolean | null): StreakSettings => ({
  enabled,
  criteria: { min_completion: { MinSessionCount: 3 }, break_days: { DynamicSkipDays: { allowed: 2 } } },
});
const sessions = (current: number, target = 3): StreakCriteriaProgress => ({
  MinSessionCount: { target, current, progress: target === 0 ? 100 : Math.min(100, (current / target) * 100) },
});

describe("which end screen shows", () => {
  it.each([
    { name: "streaks on, goal not met before", enabled: true, before: sessions(2), after: sessions(3), streakScreen: true },
    { name: "streaks on, a target of 0 counts as met", enabled: true, before: sessions(0, 0), after: sessions(1, 0), streakScreen: false },
    { name: "goal already met before", enabled: true, before: sessions(3), after: sessions(4), streakScreen: false },
    { name: "streaks off", enabled: false, before: sessions(0), after: sessions(1), streakScreen: false },
    { name: "streaks unset", enabled: null, before: sessions(0), after: sessions(1), streakScreen: false },
    { name: "before missing", enabled: true, before: undefined, after: sessions(1), streakScreen: false },
    { name: "after missing", enabled: true, before: sessions(0), after: undefined, streakScreen: false },
  ])("$name: streak screen $streakScreen", ({ enabled, before, after, streakScreen }) => {
    expect(showsStreakScreen(streak(enabled), before, after)).toBe(streakScreen);
  });

  it("counts breaths and sessions whole, and a completion rate in per cent", () => {
    expect(pillFigures("BreathCycles", { target: 20, current: 12, progress: 60 })).toEqual({ current: 12, target: "20", unit: "" });
    expect(pillFigures("CompletionRate", { target: 0.7, current: 0.456, progress: 65 })).toEqual({ current: 46, target: "70%", unit: "%" });
  });
});

describe("the end screen's timeline", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("rolls two of three sessions to three, shows the badge at 3 s and the goal text at 3.2 s, closes at 6.65 s", async () => {
    const completed = vi.fn();
    render(
      <SessionEndScreen streakSettings={streak(true)} progressBefore={sessions(2)} progressAfter={sessions(3)} onCompleted={completed} />,
    );
    expect(screen.getByTestId("end-pill").textContent).toContain("daily breath sessions");
    expect(screen.getByTestId("end-ring-percent").querySelector(".sr-only")!.textContent).toBe("67");

    await advance(200);
    expect(screen.getByTestId("end-ring-percent").querySelector(".sr-only")!.textContent).toBe("100");
    await advance(2_750);
    expect(screen.queryByText("Todays goal has been reached!")).toBeNull();
    await advance(1_000);
    expect(screen.getByTestId("streak-end-screen").querySelector("svg.lucide-zap")).not.toBeNull();
    expect(screen.getByText("Todays goal has been reached!")).toBeTruthy();
    await advance(2_600);
    expect(completed).not.toHaveBeenCalled();
    await advance(100);
    expect(completed).toHaveBeenCalledTimes(1);
    await advance(10_000);
    expect(completed).toHaveBeenCalledTimes(1);
  });

  it("without reaching the goal keeps the ring and the pill, and still closes at 6.65 s", async () => {
    const completed = vi.fn();
    render(
      <SessionEndScreen streakSettings={streak(true)} progressBefore={sessions(0)} progressAfter={sessions(1)} onCompleted={completed} />,
    );
    await advance(6_600);
    expect(screen.getByTestId("end-pill").textContent).toMatch(/\/3daily breath sessions$/);
    expect(screen.queryByText("Todays goal has been reached!")).toBeNull();
    expect(completed).not.toHaveBeenCalled();
    await advance(100);
    expect(completed).toHaveBeenCalledTimes(1);
  });

  it("closes quietly with a poem after 3.7 s when the goal was met before", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.999);
    const completed = vi.fn();
    render(
      <SessionEndScreen streakSettings={streak(true)} progressBefore={sessions(3)} progressAfter={sessions(4)} onCompleted={completed} />,
    );
    expect([...screen.getByTestId("poem").querySelectorAll("p")].map((p) => p.textContent)).toEqual(POEMS[9]);
    await advance(3_650);
    expect(completed).not.toHaveBeenCalled();
    await advance(100);
    expect(completed).toHaveBeenCalledTimes(1);
  });

  it("stops its timers when it leaves the screen", async () => {
    const completed = vi.fn();
    const view = render(
      <SessionEndScreen streakSettings={streak(true)} progressBefore={sessions(1)} progressAfter={sessions(2)} onCompleted={completed} />,
    );
    await advance(1_000);
    view.unmount();
    await advance(10_000);
    expect(completed).not.toHaveBeenCalled();
  });
});

import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { formatCountdown, PreambleCountdown } from "./PreambleCountdown";

describe("the preamble countdown", () => {
  it.each([
    [29, "00:29"],
    [89, "01:29"],
    [0, "00:00"],
    [3599, "59:59"],
  ])("writes %i s as %s", (seconds, text) => expect(formatCountdown(seconds)).toBe(text));

  it("starts at the duration less one second, counts a second after each shown value and finishes once at 0", () => {
    vi.useFakeTimers();
    const onFinish = vi.fn();
    render(<PreambleCountdown duration={3} onFinish={onFinish} />);
    expect(screen.getByTestId("preamble-countdown").textContent).toBe("00:02");
    act(() => void vi.advanceTimersByTime(999));
    expect(screen.getByTestId("preamble-countdown").textContent).toBe("00:02");
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByTestId("preamble-countdown").textContent).toBe("00:01");
    act(() => void vi.advanceTimersByTime(1_000));
    expect(screen.getByTestId("preamble-countdown").textContent).toBe("00:00");
    act(() => void vi.advanceTimersByTime(10_000));
    expect(onFinish).toHaveBeenCalledTimes(1);
  });
});

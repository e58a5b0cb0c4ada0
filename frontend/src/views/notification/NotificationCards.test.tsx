import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { warmUp } from "./NotificationCards";

describe("warmUp", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("draws its card outside the page and leaves nothing behind", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    act(() => warmUp());
    expect(document.body.innerHTML).toBe("");
    // Whatever the card had started (its countdown, its fade) ends without a trace in the page.
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(document.body.innerHTML).toBe("");
    expect(errors).not.toHaveBeenCalled();
  });
});

import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useDoubleClick } from "./use-double-click";

describe("useDoubleClick", () => {
  it.each([
    { taps: [0, 299], calls: 1 },
    { taps: [0, 300], calls: 0 },
    { taps: [0, 350, 500], calls: 1 },
    { taps: [0, 100, 200], calls: 1 },
    { taps: [0, 100, 200, 300], calls: 2 },
  ])("taps at $taps ms call the handler $calls times", ({ taps, calls }) => {
    let now = 0;
    const handler = vi.fn();
    const { result } = renderHook(() => useDoubleClick(handler, 300, () => now));
    for (const t of taps) {
      now = 1_700_000_000_000 + t;
      result.current();
    }
    expect(handler).toHaveBeenCalledTimes(calls);
  });
});

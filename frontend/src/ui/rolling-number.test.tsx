import { act, render } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { flipSeconds, rollingDigits } from "./rolling-digits";

describe("rollingDigits", () => {
  it.each([
    { shown: 0, minDigits: 2, negative: false, text: "00" },
    { shown: 7, minDigits: 2, negative: false, text: "07" },
    { shown: 6.6, minDigits: 2, negative: false, text: "07" },
    { shown: 123, minDigits: 2, negative: false, text: "123" },
    { shown: -42, minDigits: 3, negative: true, text: "042" },
    { shown: 5, minDigits: 0, negative: false, text: "5" },
  ])("$shown with $minDigits digits shows $text", ({ shown, minDigits, negative, text }) => {
    const digits = rollingDigits(shown, minDigits);
    expect(digits.negative).toBe(negative);
    expect([...digits.placesFromRight].reverse().join("")).toBe(text);
  });

  it.each([
    { since: 100, max: 0.35, seconds: 0.1 },
    { since: 2_000, max: 0.35, seconds: 0.35 },
    { since: 0, max: 0.35, seconds: 0 },
  ])("a place that last changed $since ms ago rolls for $seconds s", ({ since, max, seconds }) => {
    expect(flipSeconds(since, max)).toBeCloseTo(seconds);
  });
});

describe("RollingNumber", () => {
  // The animation library takes its frame scheduler when first loaded, so the clock is faked first;
  // loading it is slow on a busy machine, so that happens before the test's own time starts.
  let RollingNumber: typeof import("./rolling-number").RollingNumber;
  beforeAll(async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    ({ RollingNumber } = await import("./rolling-number"));
  });
  afterAll(() => {
    vi.useRealTimers();
  });

  it("counts 0 to 7 with two digits while the tens place never changes", async () => {
    const view = render(<RollingNumber value={0} minDigits={2} duration={1} />);
    const places = () => [...view.container.querySelectorAll('[data-slot="rolling-digit"]')];
    const tens = places()[0]!;
    const tensDigit = tens.firstElementChild;
    expect(places().map((p) => p.textContent)).toEqual(["0", "0"]);

    view.rerender(<RollingNumber value={7} minDigits={2} duration={1} />);
    const seen = new Set<string>();
    for (let t = 0; t < 1_500; t += 50) {
      await act(() => vi.advanceTimersByTimeAsync(50));
      expect(places()[0]).toBe(tens);
      expect(tens.firstElementChild).toBe(tensDigit);
      expect(tens.textContent).toBe("0");
      seen.add(places()[1]!.lastElementChild!.textContent);
    }
    expect(view.container.querySelector(".sr-only")!.textContent).toBe("7");
    expect(places()[1]!.lastElementChild!.textContent).toBe("7");
    expect(seen.size).toBeGreaterThan(2);
  });
});

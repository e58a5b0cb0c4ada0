import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ProgressRing } from "./progress-ring";
import { ringColor } from "./progress-ring-color";

describe("ringColor", () => {
  const two = ["red", "blue"];
  const three = ["red", "green", "blue"];
  const steps = [
    { from: 50, color: "green" },
    { from: 20, color: "orange" },
    { from: 80, color: "blue" },
  ];
  it.each([
    { name: "no colours", colors: undefined, value: 50, color: undefined },
    { name: "one colour", colors: ["red"], value: 73, color: "red" },
    { name: "two at 0", colors: two, value: 0, color: "red" },
    { name: "two at 50", colors: two, value: 50, color: "color-mix(in oklch, blue 50.00%, red)" },
    { name: "two at 100", colors: two, value: 100, color: "color-mix(in oklch, blue 100.00%, red)" },
    { name: "two above 100 clamps", colors: two, value: 140, color: "color-mix(in oklch, blue 100.00%, red)" },
    { name: "two below 0 clamps", colors: two, value: -5, color: "red" },
    { name: "three at 50 hits the middle", colors: three, value: 50, color: "green" },
    { name: "three at 75", colors: three, value: 75, color: "color-mix(in oklch, blue 50.00%, green)" },
    { name: "three at 10", colors: three, value: 10, color: "color-mix(in oklch, green 20.00%, red)" },
    { name: "three at 100", colors: three, value: 100, color: "color-mix(in oklch, blue 100.00%, green)" },
    { name: "steps below the lowest", colors: steps, value: 10, color: "orange" },
    { name: "steps on a threshold", colors: steps, value: 50, color: "green" },
    { name: "steps between", colors: steps, value: 79.9, color: "green" },
    { name: "steps above the highest", colors: steps, value: 100, color: "blue" },
  ])("$name", ({ colors, value, color }) => {
    expect(ringColor(colors, value)).toBe(color);
  });
});

describe("ProgressRing", () => {
  const progress = (value: number, props = {}) => {
    const { container } = render(<ProgressRing value={value} {...props} />);
    return {
      arc: container.querySelector<SVGCircleElement>('[data-slot="progress-ring-progress"]')!,
      text: container.textContent,
    };
  };

  it("draws only the track at 0 and a closed ring at 100", () => {
    const empty = progress(0);
    expect(empty.arc.style.opacity).toBe("0");
    const full = progress(100);
    expect(full.arc.style.opacity).toBe("1");
    expect(Number(full.arc.getAttribute("stroke-dashoffset"))).toBe(0);
  });

  it("offsets the dash by the part not done, from a radius inside the stroke", () => {
    const { arc } = progress(25, { size: 100, strokeWidth: 10 });
    const circumference = 2 * Math.PI * 45;
    expect(Number(arc.getAttribute("r"))).toBe(45);
    expect(Number(arc.getAttribute("stroke-dashoffset"))).toBeCloseTo(circumference * 0.75);
  });

  it("shows the rounded percentage unless told not to or given content", () => {
    expect(progress(66.6).text).toBe("67%");
    expect(progress(66.6, { showPercent: false }).text).toBe("");
    expect(progress(66.6, { children: "3/5" }).text).toBe("3/5");
  });

  it("animates over the given time written with one decimal, in the mixed colour", () => {
    const { arc } = progress(30, { animationDurationMs: 1250, colors: ["red", "blue"] });
    expect(arc.style.transition).toBe("stroke-dashoffset 1.3s ease-in-out, stroke 1.3s ease-in-out");
    // jsdom normalises the colour text; the exact text is ringColor's business above.
    expect(arc.style.stroke).toMatch(/^color-mix\(in oklch, blue 30(\.00)?%, red\)$/);
  });
});

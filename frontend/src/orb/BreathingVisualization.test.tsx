import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PlayerFrames } from "@/breathing/player-frames";
import type { BreathingSequence } from "@/breathing/sequence";
import type { VisualsSettings } from "@/bridge/types";
import { BreathingVisualization } from "./BreathingVisualization";
import { glowClipOutset } from "./orb-glow";

const sequence: BreathingSequence = {
  sequence: [
    { kind: "countdown", phases: [{ type: "exhale", duration: 10, instructions: ["Get ready to inhale in..."] }], rounds: 1 },
    {
      kind: "breathing",
      phases: [
        { type: "inhale", duration: 4 },
        { type: "hold-in", duration: 4 },
      ],
      rounds: 2,
    },
  ],
};
const inhaleAt = (progress: number) => ({ seq: 1, phase: 0, progress, round: 1, phaseProgress: progress / 2 });
const visuals = (visualization: unknown) => ({ fullscreen: false, visualization }) as VisualsSettings;
const flat = (orb_animation_mode: "Default" | "Uneven") => visuals({ FlatOrbVisualization: { orb_animation_mode, orb_unevenness: 20 } });

describe("BreathingVisualization", () => {
  it("shows the countdown number, not an orb, during a countdown item", () => {
    render(<BreathingVisualization kind="countdown" visuals={flat("Uneven")} sequence={sequence} state={{ ...inhaleAt(0), seq: 0 }} />);
    expect(screen.getByTestId("countdown-number").textContent).toBe("10");
    expect(document.querySelector(".breathing-orb")).toBeNull();
  });

  it("draws the flat orb's disc and count from the state, with uneven radii only in that mode", () => {
    const { rerender } = render(
      <BreathingVisualization kind="breathing" visuals={flat("Uneven")} sequence={sequence} state={inhaleAt(0.5)} />,
    );
    const disc = screen.getByTestId("orb-disc");
    expect(disc.style.transform).toBe("scale(0.75)");
    expect(disc.style.borderRadius).toMatch(/^54\.71\d*% .+ \/ .+%$/);
    expect(disc.className).toMatch(/bg-primary-500\/90/);
    expect(screen.getByTestId("orb-count").textContent).toBe("3");

    rerender(
      <BreathingVisualization kind="breathing" visuals={flat("Default")} sequence={sequence} state={{ ...inhaleAt(0.5), phase: 1 }} />,
    );
    expect(screen.getByTestId("orb-disc").style.borderRadius).toBe("");
    expect(screen.getByTestId("orb-disc").className).toMatch(/bg-primary-500\/75 .*rounded-full/);
    expect(screen.getByTestId("orb-disc").style.transform).toBe("scale(1)");
  });

  it("clips a round disc's shadows to its glow's reach as it moves, and leaves an uneven one whole", () => {
    const frames = new PlayerFrames();
    const orb = (mode: "Default" | "Uneven") => (
      <BreathingVisualization kind="breathing" visuals={flat(mode)} sequence={sequence} state={inhaleAt(0)} frames={frames} />
    );
    const { rerender } = render(orb("Default"));
    const clip = screen.getByTestId("orb-clip");
    const disc = screen.getByTestId("orb-disc");
    const drawn = () => [clip.style.overflow, clip.style.inset, disc.style.inset];
    // jsdom lays nothing out: a disc of radius 0, at half size and no glow.
    expect(drawn()).toEqual(["hidden", `-${glowClipOutset(0, 0, 0.5)}px`, `${glowClipOutset(0, 0, 0.5)}px`]);
    expect(glowClipOutset(0, 0, 0.5)).toBeGreaterThan(0);
    act(() => frames.set({ state: inhaleAt(1), sequence }));
    expect(drawn()).toEqual(["hidden", `-${glowClipOutset(0, 1, 1)}px`, `${glowClipOutset(0, 1, 1)}px`]);

    rerender(orb("Uneven"));
    expect(drawn()).toEqual(["", "", ""]);
    act(() => frames.set({ state: inhaleAt(0.5), sequence }));
    expect(drawn()).toEqual(["", "", ""]);
  });

  it("moves the flat orb with the player's frames between redraws, as a redraw would draw it", () => {
    const frames = new PlayerFrames();
    const orb = (state: ReturnType<typeof inhaleAt>) => (
      <BreathingVisualization kind="breathing" visuals={flat("Uneven")} sequence={sequence} state={state} frames={frames} />
    );
    const { rerender } = render(orb(inhaleAt(0)));
    const disc = screen.getByTestId("orb-disc");
    const drawn = () => [
      disc.style.transform,
      disc.style.boxShadow,
      disc.style.borderRadius,
      screen.getByTestId("orb-count").style.borderRadius,
    ];
    const atStart = drawn();
    act(() => frames.set({ state: inhaleAt(0.5), sequence }));
    const moved = drawn();
    expect(moved[0]).toBe("scale(0.75)");
    expect(moved[2]).toMatch(/^54\.71\d*% /);
    expect(moved[3]).toBe(moved[2]);
    expect(moved).not.toEqual(atStart);

    rerender(orb(inhaleAt(0.5)));
    expect(drawn()).toEqual(moved);
  });

  it("gives the 3D choice the flat orb with unevenness 20 where it cannot be drawn", () => {
    render(
      <BreathingVisualization kind="breathing" visuals={visuals({ Orb3DVisualization: {} })} sequence={sequence} state={inhaleAt(0.5)} />,
    );
    expect(screen.getByTestId("orb-disc").style.borderRadius).toMatch(/^54\.71\d*%/);
  });

  it.each([{}, undefined])("names the fault for a visualization of neither kind (%o)", (visualization) => {
    render(<BreathingVisualization kind="breathing" visuals={visuals(visualization)} sequence={sequence} state={inhaleAt(0)} />);
    expect(screen.getByText("No visualization found for current settings, please report to developer.").className).toMatch(/text-red-500/);
  });
});

import type { OrbAnimationMode } from "@/bridge/types";
import { Visualization } from "@/breathing/records";
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from "@/ui/select";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { plain } from "./format";
import { visualizationFor, visualizationKind, type VisualizationKind } from "./pattern-values";
import { ChoiceButton, ControlRow, SliderRow, SwitchRow } from "./SliderRow";

const MODES: OrbAnimationMode[] = ["Default", "Uneven"];

export function VisualsSection() {
  const { settings, update } = useSettings();
  const visuals = settings.visuals;
  const setVisuals = (next: Partial<typeof visuals>) => update((s) => ({ ...s, visuals: { ...s.visuals, ...next } }));
  const flat = Visualization.isFlatOrb(visuals.visualization) ? visuals.visualization.FlatOrbVisualization : undefined;
  const setFlat = (next: Partial<NonNullable<typeof flat>>) => {
    if (flat) setVisuals({ visualization: { FlatOrbVisualization: { ...flat, ...next } } });
  };

  return (
    <SettingsCard description="Control how the breathing prompt appears on screen.">
      <SwitchRow label="Full screen" checked={visuals.fullscreen} onCheckedChange={(fullscreen) => setVisuals({ fullscreen })} />
      <ControlRow label="Visualization Settings">
        <Select
          value={visualizationKind(visuals.visualization)}
          onValueChange={(kind) => setVisuals({ visualization: visualizationFor(kind as VisualizationKind) })}
        >
          <SelectTrigger aria-label="Visualization Settings" className="h-8">
            <SelectValue />
          </SelectTrigger>
          <SelectContent className="dark">
            <SelectGroup>
              <SelectLabel>Visuals</SelectLabel>
              <SelectItem value="FlatOrbVisualization">Orb</SelectItem>
              <SelectItem value="Orb3DVisualization">3D Orb</SelectItem>
            </SelectGroup>
          </SelectContent>
        </Select>
      </ControlRow>
      {flat && (
        <>
          <div className="flex gap-2">
            {MODES.map((mode) => (
              <ChoiceButton key={mode} pressed={flat.orb_animation_mode === mode} onClick={() => setFlat({ orb_animation_mode: mode })}>
                {mode}
              </ChoiceButton>
            ))}
          </div>
          {flat.orb_animation_mode === "Uneven" && (
            <SliderRow
              label="Unevenness"
              min={0}
              max={100}
              value={flat.orb_unevenness}
              format={plain}
              valueWidth="w-8"
              onChange={(orb_unevenness) => setFlat({ orb_unevenness })}
            />
          )}
        </>
      )}
    </SettingsCard>
  );
}

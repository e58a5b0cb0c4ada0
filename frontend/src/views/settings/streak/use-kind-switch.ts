import { useState } from "react";
import { switchKind, type KindMemory } from "./streak-values";

/** Switches an editor's kind with the memory of what each kind last held while the editor is shown. */
export function useKindSwitch<K extends string, V>(
  value: V,
  kind: K,
  defaultFor: (kind: K) => V,
  onChange: (value: V) => void,
): (chosen: K) => void {
  const [memory, setMemory] = useState<KindMemory<K, V>>({});
  return (chosen) => {
    const switched = switchKind(memory, value, kind, chosen, defaultFor);
    if (!switched) return;
    setMemory(switched.memory);
    onChange(switched.value);
  };
}

import { useKeptState } from "../kept-values";
import { switchKind, type KindMemory } from "./streak-values";

/**
 * Switches an editor's kind with the memory of what each kind last held while the editor is shown;
 * the memory is kept under `key`, so a settings page made again meanwhile still has it.
 */
export function useKindSwitch<K extends string, V>(
  key: string,
  value: V,
  kind: K,
  defaultFor: (kind: K) => V,
  onChange: (value: V) => void,
): (chosen: K) => void {
  const [memory, setMemory] = useKeptState<KindMemory<K, V>>(key, {});
  return (chosen) => {
    const switched = switchKind(memory, value, kind, chosen, defaultFor);
    if (!switched) return;
    setMemory(switched.memory);
    onChange(switched.value);
  };
}

import { WEEKDAYS } from "@/breathing/records";
import type { Weekday } from "@/bridge/types";

/** What a kind editor remembers per kind while its section is shown. */
export type KindMemory<K extends string, V> = Partial<Record<K, V>>;

/**
 * Switching kind keeps the shown value under its own kind and brings back the
 * value last had under the chosen one, else that kind's default. Choosing the
 * kind already shown changes nothing (undefined).
 */
export function switchKind<K extends string, V>(
  memory: KindMemory<K, V>,
  current: V,
  currentKind: K,
  chosen: K,
  defaultFor: (kind: K) => V,
): { memory: KindMemory<K, V>; value: V } | undefined {
  if (chosen === currentKind) return undefined;
  const next = { ...memory, [currentKind]: current };
  return { memory: next, value: memory[chosen] ?? defaultFor(chosen) };
}

/** The day leaves the list when in it and joins it otherwise; the list stays in the order Mon to Sun. */
export function toggleRestDay(days: readonly Weekday[], day: Weekday): Weekday[] {
  const chosen = new Set(days);
  if (!chosen.delete(day)) chosen.add(day);
  return WEEKDAYS.filter((d) => chosen.has(d));
}

/** The completion slider shows whole per cent in steps of 5; the setting holds a fraction. */
export const completionPercent = (fraction: number) => Math.round(fraction * 100);
export const completionFraction = (percent: number) => percent / 100;

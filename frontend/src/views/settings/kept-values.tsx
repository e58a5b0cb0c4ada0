import { createContext, use, useEffect, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";

/**
 * The choices the mounted sections hold (a statistics range, the playlist being edited), by name,
 * so that the settings page can hand them over when it may be made again. Each choice the earlier
 * page handed over is given to the first section that asks for it; later mounts start afresh, as a
 * section shown again always has.
 */
export class KeptValues {
  private readonly earlier: Map<string, unknown>;
  private readonly current = new Map<string, unknown>();
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor(earlier: Record<string, unknown> = {}) {
    this.earlier = new Map(Object.entries(earlier));
  }

  take<T>(key: string, fallback: T): T {
    if (!this.earlier.has(key)) return fallback;
    const value = this.earlier.get(key) as T;
    this.earlier.delete(key);
    return value;
  }

  set(key: string, value: unknown): void {
    this.current.set(key, value);
    this.changed();
  }

  drop(key: string): void {
    if (this.current.delete(key)) this.changed();
  }

  values(): Record<string, unknown> {
    return Object.fromEntries(this.current);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  private changed(): void {
    this.version += 1;
    for (const listener of this.listeners) listener();
  }
}

const KeptValuesContext = createContext<KeptValues | undefined>(undefined);

export function KeptValuesProvider({ values, children }: { values: KeptValues; children: ReactNode }) {
  return <KeptValuesContext value={values}>{children}</KeptValuesContext>;
}

/** `useState` for a section's choice that a settings page made again shows as the user left it. */
export function useKeptState<T>(key: string, initial: T): [T, Dispatch<SetStateAction<T>>] {
  const kept = use(KeptValuesContext);
  const [value, setValue] = useState<T>(() => (kept ? kept.take(key, initial) : initial));
  useEffect(() => kept?.set(key, value), [kept, key, value]);
  useEffect(() => () => kept?.drop(key), [kept, key]);
  return [value, setValue];
}

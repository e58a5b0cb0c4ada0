import { createContext, use, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";

export type ResolvedTheme = "light" | "dark";
type ThemeChoice = ResolvedTheme | "system";

const DARK_QUERY = "(prefers-color-scheme: dark)";

function subscribeToSystemTheme(onChange: () => void): () => void {
  const query = window.matchMedia(DARK_QUERY);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

function systemTheme(): ResolvedTheme {
  return window.matchMedia(DARK_QUERY).matches ? "dark" : "light";
}

function storedChoice(storageKey: string, fallback: ThemeChoice): ThemeChoice {
  try {
    const value = window.localStorage.getItem(storageKey);
    return value === "light" || value === "dark" || value === "system" ? value : fallback;
  } catch {
    // Storage can be unavailable; the system preference still applies.
    return fallback;
  }
}

const ThemeContext = createContext<ResolvedTheme | undefined>(undefined);

/**
 * Follows the system's light or dark preference unless the page's storage holds
 * a choice under `storageKey` (read once; the pages never write it), and tells
 * the web view's own controls and scroll bars which one applies.
 */
export function ThemeProvider({
  storageKey = "theme",
  defaultTheme = "system",
  children,
}: {
  storageKey?: string;
  defaultTheme?: ThemeChoice;
  children: ReactNode;
}) {
  const [choice] = useState(() => storedChoice(storageKey, defaultTheme));
  const system = useSyncExternalStore(subscribeToSystemTheme, systemTheme);
  const resolved = choice === "system" ? system : choice;

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("data-theme", resolved);
    root.style.colorScheme = resolved;
  }, [resolved]);

  return <ThemeContext value={resolved}>{children}</ThemeContext>;
}

export function useResolvedTheme(): ResolvedTheme {
  const value = use(ThemeContext);
  if (value === undefined) throw new Error("useResolvedTheme must be used within a ThemeProvider");
  return value;
}

import { createContext, use, type ReactNode } from "react";

export interface PlatformContextValue {
  /** The operating system's name as the shell gives it ("linux" here). */
  platform: string;
  /** The version text exactly as the shell answered it; empty when it could not be read. */
  appVersion: string;
}

const PlatformContext = createContext<PlatformContextValue | undefined>(undefined);

export function PlatformProvider({ value, children }: { value: PlatformContextValue; children: ReactNode }) {
  return <PlatformContext value={value}>{children}</PlatformContext>;
}

export function usePlatformContext(): PlatformContextValue {
  const value = use(PlatformContext);
  if (value === undefined) {
    throw new Error("usePlatformContext must be used within a context that provides PlatformContext");
  }
  return value;
}

/**
 * Whether the controls and opaque backgrounds made for Windows apply: Linux
 * desktops give transparent windows no blur either, so they get the same.
 * Stylesheets reach the same rule through the `windows:` variant.
 */
export function usesWindowsChrome(platform: string): boolean {
  return platform === "windows" || platform === "linux";
}

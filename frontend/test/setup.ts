import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// jsdom has no media queries; tests that care set `prefersDark` through `setSystemDark`.
let prefersDark = false;
const mediaListeners = new Set<() => void>();

export function setSystemDark(dark: boolean): void {
  prefersDark = dark;
  for (const listener of mediaListeners) listener();
}

Object.defineProperty(window, "matchMedia", {
  configurable: true,
  value: (query: string) => ({
    get matches() {
      return query === "(prefers-color-scheme: dark)" ? prefersDark : false;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => mediaListeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => mediaListeners.delete(listener),
  }),
});

// jsdom lays nothing out, so nothing it shows is ever resized.
class StillResizeObserver {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
}
Object.defineProperty(window, "ResizeObserver", { configurable: true, value: StillResizeObserver });

// jsdom draws nothing: a canvas gives no context, as one without WebGL2 would.
Object.defineProperty(HTMLCanvasElement.prototype, "getContext", { configurable: true, value: () => null });

afterEach(() => {
  cleanup();
  prefersDark = false;
  mediaListeners.clear();
  vi.useRealTimers();
});

import type { BridgeWindow } from "@injected/api";

declare global {
  // The native side injects these before any page script runs.
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface Window extends BridgeWindow {}
}

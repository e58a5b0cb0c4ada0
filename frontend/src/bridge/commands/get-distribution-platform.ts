import { invoke } from "../transport";

/** "MacAppStore" for the app-store channel; any other text names the self-updating one. */
export function getDistributionPlatform(): Promise<string> {
  return invoke<string>("get_distribution_platform");
}

import { invoke } from "../transport";

/**
 * "MacAppStore" for the app-store channel, "PackageManager" for an installation the
 * system's package manager keeps; any other text names the self-updating one.
 */
export function getDistributionPlatform(): Promise<string> {
  return invoke<string>("get_distribution_platform");
}

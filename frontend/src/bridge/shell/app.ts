import { invoke } from "../transport";

export function getAppVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export type * from "./settings";
export type * from "./data";
export type * from "./stats";
export type * from "./events";
export { EVENTS } from "./events";
export type { UpdateHandle, DownloadEvent } from "./shell";
export { LogLevel } from "./shell";

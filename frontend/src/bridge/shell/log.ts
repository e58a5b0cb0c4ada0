import { LogLevel } from "../types";
import { invoke } from "../transport";
import { callerLocation } from "./stack-location";

export function log(level: LogLevel, message: string, location?: string): Promise<null> {
  return invoke<null>("plugin:log|log", location === undefined ? { level, message } : { level, message, location });
}

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return JSON.stringify(failure) ?? String(failure);
}

/**
 * Writes a failure into the program's log at Error level, naming the page code
 * that called this. The answer is awaited and not used.
 */
export async function forwardFailure(failure: unknown): Promise<void> {
  // Taken before the first await, while the caller is still on the stack.
  const location = callerLocation(new Error().stack);
  await log(LogLevel.Error, failureText(failure), location);
}

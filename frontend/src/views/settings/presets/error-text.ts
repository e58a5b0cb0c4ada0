/** Command failures arrive as plain text, so the user sees the fixed text for them. */
export function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

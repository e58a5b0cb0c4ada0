// Stack lines look like "name@file:line:col" in WebKit and
// "    at name (file:line:col)" or "    at file:line:col" in Chromium.
const webkitFrame = /^(.*?)@(.+):(\d+):(\d+)$/;
const chromiumNamedFrame = /^\s*at (?:async )?(.+?) \((.+):(\d+):(\d+)\)$/;
const chromiumBareFrame = /^\s*at (?:async )?(.+):(\d+):(\d+)$/;

export interface StackFrame {
  fn: string;
  file: string;
  line: number;
  column: number;
}

export function parseStackFrame(line: string): StackFrame | undefined {
  let m = chromiumNamedFrame.exec(line);
  if (m) return { fn: m[1]!, file: m[2]!, line: Number(m[3]), column: Number(m[4]) };
  m = chromiumBareFrame.exec(line);
  if (m) return { fn: "", file: m[1]!, line: Number(m[2]), column: Number(m[3]) };
  m = webkitFrame.exec(line.trim());
  if (m) return { fn: m[1]!, file: m[2]!, line: Number(m[3]), column: Number(m[4]) };
  return undefined;
}

export function formatLocation(frame: StackFrame): string {
  return `${frame.fn || "<anonymous>"}@${frame.file}:${frame.line}:${frame.column}`;
}

/**
 * The location of the function that called the one which captured `stack`:
 * frame 0 is the capturing function itself, frame 1 its caller.
 */
export function callerLocation(stack: string | undefined): string | undefined {
  const frames = (stack ?? "").split("\n").flatMap((line) => parseStackFrame(line) ?? []);
  const caller = frames[1];
  return caller ? formatLocation(caller) : undefined;
}

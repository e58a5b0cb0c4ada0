import { useState } from "react";

export type OpenTransition = "on" | "off" | "idle";

/** Whether `open` just turned true or false since the previous drawing. */
export function useOpenTransition(open: boolean): OpenTransition {
  const [previous, setPrevious] = useState(open);
  if (previous === open) return "idle";
  setPrevious(open);
  return open ? "on" : "off";
}

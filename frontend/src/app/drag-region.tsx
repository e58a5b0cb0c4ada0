import type { ComponentProps } from "react";
import { DRAG_REGION_ATTRIBUTE } from "@injected/api";

export const dragRegionProps = { [DRAG_REGION_ATTRIBUTE]: "" } as const;

/** Pressing on this element (not on its children) drags the window; a double click maximizes it where allowed. */
export function DragRegion(props: ComponentProps<"div">) {
  return <div {...dragRegionProps} {...props} />;
}

import { useEffectEvent, useLayoutEffect } from "react";

/**
 * Calls `onDrawn` once the first frame that shows what the component has just mounted has been
 * drawn. A frame's callbacks run only after the frame before it has been drawn, so that is the
 * second animation frame after the mount: the first draws it.
 */
export function useFirstFrameDrawn(onDrawn: (() => void) | undefined): void {
  const drawn = useEffectEvent(() => onDrawn?.());
  useLayoutEffect(() => {
    let request = requestAnimationFrame(() => {
      request = requestAnimationFrame(() => drawn());
    });
    return () => cancelAnimationFrame(request);
  }, []);
}

import type { CSSProperties } from "react";
import { blurredDiscGradient, blurredDiscReach } from "./blurred-disc";
import { cn } from "./cn";

/** How soft the glow's discs are: the standard deviation of their blur, in px. */
const SOFTNESS = 130;

// Worked out once for each disc: each takes a few thousand steps of numerical integration.
const gradients = new Map<string, string>();
function gradientOf(color: string, size: number): string {
  const key = `${color} ${size}`;
  let gradient = gradients.get(key);
  if (gradient === undefined) {
    gradient = blurredDiscGradient(color, size / 2, SOFTNESS);
    gradients.set(key, gradient);
  }
  return gradient;
}

/**
 * A round disc of `size` px under a 130 px blur, centred where an element of that size in the
 * same place would have its centre. Drawn as a gradient, not with a blur filter, so that frames
 * drawn over it cost no more than those over a plain background.
 */
function BlurredDisc({ size, color, className }: { size: number; color: string; className: string }) {
  const reach = blurredDiscReach(size / 2, SOFTNESS);
  const style: CSSProperties = {
    width: 2 * reach,
    height: 2 * reach,
    background: gradientOf(color, size),
  };
  return (
    <div className={cn("absolute", className)} style={{ width: size, height: size }}>
      <div className="absolute top-1/2 left-1/2 -translate-1/2" style={style} />
    </div>
  );
}

/** A soft, non-interactive glow of the brand colours behind a view's content. */
export function GlowBackdrop({
  position = "top-right",
  opacity = 0.2,
  className,
}: {
  position?: "top-right" | "bottom-left";
  opacity?: number;
  className?: string;
}) {
  const topRight = position === "top-right";
  return (
    <div
      data-slot="glow-backdrop"
      aria-hidden="true"
      className={cn("pointer-events-none absolute inset-0 overflow-hidden", className)}
      style={{ opacity }}
    >
      <div
        className={cn(
          "absolute size-[400px]",
          topRight ? "top-0 right-0 origin-top-right scale-200" : "bottom-0 left-20 origin-bottom-left scale-140",
        )}
      >
        <BlurredDisc size={400} color="var(--color-primary-400)" className="top-0 right-0" />
        <BlurredDisc size={200} color="var(--color-primary-600)" className="top-0 right-0 translate-x-1/2 -translate-y-1/2" />
        <BlurredDisc size={200} color="var(--color-primary-600)" className="top-0 right-0 translate-x-full translate-y-full" />
      </div>
    </div>
  );
}

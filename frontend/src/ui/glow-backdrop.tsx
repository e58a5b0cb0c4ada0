import { cn } from "./cn";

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
        <div className="absolute top-0 right-0 size-[400px] rounded-full bg-primary-400 blur-[130px]" />
        <div className="absolute top-0 right-0 size-[200px] translate-x-1/2 -translate-y-1/2 rounded-full bg-primary-600 blur-[130px]" />
        <div className="absolute top-0 right-0 size-[200px] translate-x-full translate-y-full rounded-full bg-primary-600 blur-[130px]" />
      </div>
    </div>
  );
}

import { Slider as SliderPrimitive } from "radix-ui";
import type { ComponentProps } from "react";
import { cn } from "./cn";

/** `aria-label` names the thumbs, which are what assistive technology reaches. */
export function Slider({ className, value, defaultValue, "aria-label": ariaLabel, ...props }: ComponentProps<typeof SliderPrimitive.Root>) {
  const thumbs = (value ?? defaultValue ?? [0]).length;
  return (
    <SliderPrimitive.Root
      data-slot="slider"
      value={value}
      defaultValue={defaultValue}
      className={cn("relative flex w-full touch-none items-center select-none data-disabled:opacity-50", className)}
      {...props}
    >
      <SliderPrimitive.Track data-slot="slider-track" className="relative h-1 w-full grow overflow-hidden rounded-full bg-muted">
        <SliderPrimitive.Range data-slot="slider-range" className="absolute h-full bg-primary" />
      </SliderPrimitive.Track>
      {Array.from({ length: thumbs }, (_, index) => (
        <SliderPrimitive.Thumb
          data-slot="slider-thumb"
          key={index}
          aria-label={ariaLabel}
          className={cn(
            "relative block size-3 shrink-0 rounded-full border border-ring bg-white transition-[color,box-shadow] outline-none",
            // The hit area reaches 8 px beyond the visible thumb.
            "after:absolute after:-inset-2 after:content-['']",
            "hover:ring-[3px] hover:ring-ring/50 focus-visible:ring-[3px] focus-visible:ring-ring/50 active:ring-[3px] active:ring-ring/50",
          )}
        />
      ))}
    </SliderPrimitive.Root>
  );
}

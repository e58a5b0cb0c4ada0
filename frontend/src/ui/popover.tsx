import { Popover as PopoverPrimitive } from "radix-ui";
import type { ComponentProps } from "react";
import { cn } from "./cn";
import { popupContainer } from "./focus";

export const Popover = PopoverPrimitive.Root;
export const PopoverTrigger = PopoverPrimitive.Trigger;
export const PopoverAnchor = PopoverPrimitive.Anchor;

/** Opens and closes with fade, zoom and an 8 px slide from the side it opens on. */
export const popupAnimation =
  "data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95 data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95 data-[side=bottom]:slide-in-from-top-2 data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2 data-[side=top]:slide-in-from-bottom-2";

export function PopoverContent({
  className,
  align = "center",
  side = "bottom",
  sideOffset = 4,
  ...props
}: ComponentProps<typeof PopoverPrimitive.Content>) {
  return (
    <PopoverPrimitive.Portal container={popupContainer()}>
      <PopoverPrimitive.Content
        data-slot="popover-content"
        align={align}
        side={side}
        sideOffset={sideOffset}
        className={cn(
          "z-50 w-72 rounded-xl border border-border/40 bg-popover p-4 text-popover-foreground shadow-md ring-1 ring-foreground/10 outline-none duration-100",
          popupAnimation,
          className,
        )}
        {...props}
      />
    </PopoverPrimitive.Portal>
  );
}

export function PopoverListItem({
  className,
  selected = false,
  disabled = false,
  ...props
}: ComponentProps<"div"> & { selected?: boolean; disabled?: boolean }) {
  return (
    <div
      data-slot="popover-list-item"
      data-selected={selected || undefined}
      aria-disabled={disabled || undefined}
      className={cn(
        "flex items-center gap-3 rounded-lg bg-background/10 px-3 py-2",
        disabled ? "opacity-50" : "cursor-pointer hover:bg-muted/75",
        selected && "ring-1 ring-primary",
        className,
      )}
      {...props}
    />
  );
}

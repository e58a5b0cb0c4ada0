import { Popover as PopoverPrimitive } from "radix-ui";
import type { ComponentProps, KeyboardEvent } from "react";
import { cn } from "./cn";
import { focusRing, popupContainer } from "./focus";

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
  // Clear of the window's rounded frame, which the page draws inside the window's edge.
  collisionPadding = 16,
  ...props
}: ComponentProps<typeof PopoverPrimitive.Content>) {
  return (
    <PopoverPrimitive.Portal container={popupContainer()}>
      <PopoverPrimitive.Content
        data-slot="popover-content"
        align={align}
        side={side}
        sideOffset={sideOffset}
        collisionPadding={collisionPadding}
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

const OPTION = '[role="option"]';

/** Moves the focus between a list's options with the arrow keys, Home and End. */
function moveBetweenOptions(event: KeyboardEvent<HTMLDivElement>) {
  const options = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(OPTION));
  const at = options.indexOf(document.activeElement as HTMLElement);
  const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: options.length - 1 }[event.key];
  if (to === undefined || options.length === 0) return;
  event.preventDefault();
  options[Math.min(Math.max(to, 0), options.length - 1)]?.focus();
}

/**
 * A list of choices in a popover: one Tab stop (the chosen option, else the first), the arrow keys
 * between the options, Enter or Space to choose.
 */
export function PopoverList({ onKeyDown, ...props }: ComponentProps<"div">) {
  return (
    <div
      role="listbox"
      // The options take the Tab stop; the list is focusable only from script.
      tabIndex={-1}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (!event.defaultPrevented) moveBetweenOptions(event);
      }}
      {...props}
    />
  );
}

export function PopoverListItem({
  className,
  selected = false,
  disabled = false,
  first = false,
  role = "option",
  onClick,
  onKeyDown,
  ...props
}: ComponentProps<"div"> & { selected?: boolean; disabled?: boolean; /** the list's Tab stop when none is selected */ first?: boolean }) {
  return (
    <div
      data-slot="popover-list-item"
      role={role}
      data-selected={selected || undefined}
      aria-disabled={disabled || undefined}
      tabIndex={selected || first ? 0 : -1}
      className={cn(
        "flex items-center gap-3 rounded-lg bg-background/10 px-3 py-2",
        disabled ? "opacity-50" : "cursor-pointer hover:bg-muted/75",
        selected && "ring-1 ring-primary",
        focusRing,
        className,
      )}
      onClick={onClick}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (event.defaultPrevented || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        event.currentTarget.click();
      }}
      {...props}
    />
  );
}

import { cva, type VariantProps } from "class-variance-authority";
import { Slot } from "radix-ui";
import type { ComponentProps } from "react";
import { cn } from "./cn";
import { focusRing } from "./focus";

export const buttonVariants = cva(
  [
    "group/button inline-flex shrink-0 cursor-pointer items-center justify-center rounded-full border border-white/10",
    "text-sm font-medium whitespace-nowrap select-none",
    "transition-[color,background-color,border-color,box-shadow,backdrop-filter,scale] duration-150 ease-[cubic-bezier(0.2,0,0.4,1)]",
    "active:scale-x-107 disabled:pointer-events-none disabled:opacity-50",
    "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
    focusRing,
  ],
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground",
        outline:
          "border-border bg-background text-muted-foreground hover:bg-muted hover:text-foreground dark:border-input/50 dark:bg-input/30 dark:hover:bg-input/50",
        secondary: "bg-secondary-500 text-secondary-foreground hover:bg-secondary/80",
        ghost: "border-transparent hover:bg-muted hover:text-foreground dark:hover:bg-muted/50",
        destructive: "bg-destructive/10 text-destructive hover:bg-destructive/20 dark:bg-destructive/20 dark:hover:bg-destructive/30",
        dashed: "border-dashed border-border/40 text-muted-foreground hover:border-primary/40 hover:bg-primary/5 hover:text-foreground",
        glass:
          "border-white/5 bg-white/5 backdrop-blur-[2px] backdrop-saturate-[1.8] shadow-[inset_0_1px_1px_rgb(255_255_255/17%),0_8px_32px_rgb(0_0_0/7%)] hover:border-white/10 hover:backdrop-blur-[20px]",
        "glass-primary":
          "border-white/5 bg-primary/20 text-muted-foreground backdrop-blur-[2px] backdrop-saturate-[1.8] shadow-[inset_0_1px_1px_rgb(255_255_255/5%),0_8px_32px_rgb(0_0_0/3%)] hover:border-white/10 hover:backdrop-blur-[20px]",
      },
      size: {
        default: "h-10 gap-1.5 px-3.5",
        xs: "h-6 gap-1 rounded-md px-2 text-xs [&_svg:not([class*='size-'])]:size-3",
        sm: "h-7 gap-1 px-2.5 text-xs [&_svg:not([class*='size-'])]:size-3.5",
        lg: "h-11 gap-2 px-4",
        xl2: "h-13 gap-3 px-6 text-xl [&_svg:not([class*='size-'])]:size-4.5",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonProps = ComponentProps<"button"> & VariantProps<typeof buttonVariants> & { asChild?: boolean };

/** The content shrinks while the pill stretches, so a press reads as a squeeze. */
export function Button({ className, variant, size, asChild = false, children, ...props }: ButtonProps) {
  const Component = asChild ? Slot.Root : "button";
  return (
    <Component data-slot="button" className={cn(buttonVariants({ variant, size }), className)} {...props}>
      {asChild ? (
        children
      ) : (
        <span className="inline-flex items-center justify-center gap-[inherit] transition-[scale] duration-150 ease-[cubic-bezier(0.2,0,0.4,1)] group-active/button:scale-x-93">
          {children}
        </span>
      )}
    </Component>
  );
}

import type { ComponentProps } from "react";
import { cn } from "./cn";
import { focusRing } from "./focus";

export function IconButton({
  className,
  destructive = false,
  type = "button",
  ...props
}: ComponentProps<"button"> & { destructive?: boolean }) {
  return (
    <button
      data-slot="icon-button"
      type={type}
      className={cn(
        "inline-flex cursor-pointer items-center justify-center rounded-md p-1 text-muted-foreground transition-colors",
        destructive ? "hover:bg-destructive/10 hover:text-destructive" : "hover:bg-foreground/10 hover:text-foreground",
        focusRing,
        className,
      )}
      {...props}
    />
  );
}

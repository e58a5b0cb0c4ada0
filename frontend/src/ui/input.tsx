import type { ComponentProps } from "react";
import { cn } from "./cn";
import { focusRing } from "./focus";

const field =
  "w-full min-w-0 rounded-lg border border-input bg-input/30 px-3 text-sm text-foreground placeholder:text-muted-foreground/60 transition-[color,box-shadow] disabled:cursor-not-allowed disabled:opacity-50";

export function Input({ className, type = "text", ...props }: ComponentProps<"input">) {
  return <input data-slot="input" type={type} className={cn(field, "h-9", focusRing, className)} {...props} />;
}

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  return <textarea data-slot="textarea" className={cn(field, "resize-none py-2 leading-snug", focusRing, className)} {...props} />;
}

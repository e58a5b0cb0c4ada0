import { createContext, use, type ComponentProps } from "react";
import { cn } from "./cn";

type CardSize = "default" | "sm";
const CardSizeContext = createContext<CardSize>("default");

/** The root carries the class "card" so a container can restyle every card inside it. */
export function Card({ className, size = "default", ...props }: ComponentProps<"div"> & { size?: CardSize }) {
  return (
    <CardSizeContext value={size}>
      <div
        data-slot="card"
        data-size={size}
        className={cn(
          "card flex flex-col overflow-hidden rounded-xl bg-card text-sm text-card-foreground ring-1 ring-foreground/10",
          size === "sm" ? "gap-3 py-3" : "gap-4 py-4",
          className,
        )}
        {...props}
      />
    </CardSizeContext>
  );
}

export function CardHeader({ className, ...props }: ComponentProps<"div">) {
  const size = use(CardSizeContext);
  return <div data-slot="card-header" className={cn("grid gap-1", size === "sm" ? "px-3" : "px-4", className)} {...props} />;
}

export function CardTitle({ className, ...props }: ComponentProps<"div">) {
  const size = use(CardSizeContext);
  return <div data-slot="card-title" className={cn("font-medium", size === "sm" ? "text-sm" : "text-base", className)} {...props} />;
}

export function CardDescription({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="card-description" className={cn("text-sm text-muted-foreground", className)} {...props} />;
}

export function CardContent({ className, ...props }: ComponentProps<"div">) {
  const size = use(CardSizeContext);
  return <div data-slot="card-content" className={cn(size === "sm" ? "px-3" : "px-4", className)} {...props} />;
}

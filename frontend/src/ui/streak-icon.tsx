import { Zap } from "lucide-react";
import { cn } from "./cn";

/** The streak's lightning bolt, outlined and filled in orange wherever a streak is shown. */
export function StreakIcon({ className }: { className?: string }) {
  return <Zap aria-hidden="true" className={cn("fill-orange-500 stroke-orange-400", className)} />;
}

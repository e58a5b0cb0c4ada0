import { AnimatePresence, motion, type Transition } from "motion/react";
import { cn } from "@/ui/cn";

/** The primary-coloured dot in a selected card's corner, growing in from `fromScale`. */
export function SelectedDot({
  shown,
  fromScale,
  transition,
  className,
}: {
  shown: boolean;
  fromScale: number;
  transition: Transition;
  className: string;
}) {
  const hidden = { scale: fromScale, opacity: 0 };
  return (
    <AnimatePresence>
      {shown && (
        <motion.span
          aria-hidden="true"
          className={cn("absolute size-3.5 rounded-full bg-primary", className)}
          initial={hidden}
          animate={{ scale: 1, opacity: 1 }}
          exit={hidden}
          transition={transition}
        />
      )}
    </AnimatePresence>
  );
}

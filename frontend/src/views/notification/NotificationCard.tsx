import { motion } from "motion/react";
import { useEffect, useState } from "react";
import { DragRegion } from "@/app/drag-region";
import { logoUrl } from "@/assets/logos";
import type { NotificationAction } from "@/bridge/types";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { contentFade } from "@/ui/content-fade";
import { PreambleCountdown } from "./PreambleCountdown";

const BLUR_AFTER_MS = 66;

/** The preamble card: announces the exercise, counts down, and takes one answer. */
export function NotificationCard({ duration, onAnswer }: { duration: number; onAnswer: (action: NotificationAction) => void }) {
  const [blurred, setBlurred] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setBlurred(true), BLUR_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <motion.div
      data-testid="notification-card"
      className="relative flex size-full flex-col overflow-hidden rounded-[22px] border border-primary-950/10"
      {...contentFade}
    >
      <div
        aria-hidden="true"
        className={cn(
          "absolute inset-0 transition-[backdrop-filter] delay-200 duration-300 ease-[cubic-bezier(0.25,0.1,0.35,1)]",
          blurred ? "backdrop-blur-[200px]" : "backdrop-blur-[16px]",
        )}
      />
      <DragRegion className="relative flex min-h-0 flex-1 items-center gap-2 bg-linear-to-r from-primary-950/70 to-primary-800/40 p-4 windows:from-primary-950 windows:to-primary-800">
        <img src={logoUrl} alt="logo" className="pointer-events-none size-8 opacity-50" />
        <div className="pointer-events-none min-w-0 flex-1">
          <p className="text-(length:--text-sm) text-foreground/80">
            <span className="font-semibold">Take a breath</span>
            {" — "}
            <PreambleCountdown key={duration} duration={duration} onFinish={() => onAnswer("Finished")} />
          </p>
          <p className="text-(length:--text-xs) text-foreground/60">Get ready for your breathing exercise.</p>
        </div>
      </DragRegion>
      <div className="relative flex items-center gap-2 border-t border-primary-400/10 bg-primary-950/80 px-4 py-3 windows:bg-primary-950/95">
        <div className="flex-1">
          <Button variant="glass" size="sm" className="px-5" onClick={() => onAnswer("StartNow")}>
            Start now
          </Button>
        </div>
        <Button variant="glass" size="sm" onClick={() => onAnswer({ Snooze: 60 })}>
          + 1 min
        </Button>
        <Button variant="glass" size="sm" onClick={() => onAnswer({ Snooze: 120 })}>
          + 2 min
        </Button>
        <Button variant="ghost" size="sm" className="text-muted-foreground" onClick={() => onAnswer("Skip")}>
          skip
        </Button>
      </div>
    </motion.div>
  );
}

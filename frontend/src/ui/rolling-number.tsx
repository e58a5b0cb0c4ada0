import { animate, AnimatePresence, motion, useReducedMotion, type Easing } from "motion/react";
import { useEffect, useRef, useState } from "react";
import { cn } from "./cn";
import { flipSeconds, rollingDigits } from "./rolling-digits";

export interface RollingNumberProps {
  value: number;
  initialValue?: number;
  /** Seconds. */
  duration?: number;
  ease?: Easing;
  /** Seconds. */
  maxFlipDuration?: number;
  minDigits?: number;
  className?: string;
}

type Direction = 1 | -1;

interface Display {
  shown: number;
  direction: Direction;
  /** Roll time of each place, counted from the right, for its latest change. */
  flips: number[];
}

/** Counts from the shown number to `value`, each digit place rolling on its own. */
export function RollingNumber({
  value,
  initialValue = value,
  duration = 1,
  ease = "easeOut",
  maxFlipDuration = 0.35,
  minDigits = 1,
  className,
}: RollingNumberProps) {
  const [display, setDisplay] = useState<Display>(() => ({ shown: Math.round(initialValue), direction: 1, flips: [] }));
  const current = useRef(initialValue);
  const shownRef = useRef(Math.round(initialValue));
  const lastChange = useRef<(number | undefined)[]>([]);

  useEffect(() => {
    if (current.current === value) return;
    const direction: Direction = value > current.current ? 1 : -1;
    const controls = animate(current.current, value, {
      duration,
      ease,
      onUpdate: (latest) => {
        current.current = latest;
        const next = Math.round(latest);
        if (next === shownRef.current) return;
        // The roll's length follows how fast each place is changing, so a fast count blurs less.
        const before = rollingDigits(shownRef.current, minDigits).placesFromRight;
        const after = rollingDigits(next, minDigits).placesFromRight;
        const now = performance.now();
        const flips = after.map((digit, place) => {
          const last = lastChange.current[place];
          if (digit === before[place]) return 0;
          lastChange.current[place] = now;
          return last === undefined ? maxFlipDuration : flipSeconds(now - last, maxFlipDuration);
        });
        shownRef.current = next;
        setDisplay((old) => ({
          shown: next,
          direction,
          flips: flips.map((seconds, place) => (seconds === 0 ? (old.flips[place] ?? 0) : seconds)),
        }));
      },
    });
    return () => controls.stop();
  }, [value, duration, ease, maxFlipDuration, minDigits]);

  const { negative, placesFromRight } = rollingDigits(display.shown, minDigits);
  return (
    <span data-slot="rolling-number" className={cn("inline-flex tabular-nums leading-none", className)}>
      <span className="sr-only">{value}</span>
      <span aria-hidden="true" className="inline-flex [perspective:6em]">
        {negative && <span>-</span>}
        {placesFromRight
          .map((digit, place) => <DigitPlace key={place} digit={digit} direction={display.direction} seconds={display.flips[place] ?? 0} />)
          .reverse()}
      </span>
    </span>
  );
}

interface Roll {
  sign: Direction;
  seconds: number;
}

function DigitPlace({ digit, direction, seconds }: { digit: string; direction: Direction; seconds: number }) {
  const reduceMotion = useReducedMotion() ?? false;
  const roll: Roll = { sign: direction, seconds };
  // Going up, digits come from below turned back and leave upwards turned forward; going down, the reverse.
  const away = (sign: number, r: Roll) => ({
    ...(reduceMotion ? { opacity: 0 } : { opacity: 0, rotateX: -80 * sign, y: `${0.2 * sign}em` }),
    transition: { duration: r.seconds, ease: "easeOut" as const },
  });
  return (
    <span data-slot="rolling-digit" className="relative inline-block">
      <AnimatePresence initial={false} mode="popLayout" custom={roll}>
        <motion.span
          key={digit}
          className="inline-block"
          custom={roll}
          variants={{
            enter: (r: Roll) => away(r.sign, r),
            shown: (r: Roll) => ({ opacity: 1, rotateX: 0, y: "0em", transition: { duration: r.seconds, ease: "easeOut" } }),
            exit: (r: Roll) => away(-r.sign, r),
          }}
          initial="enter"
          animate="shown"
          exit="exit"
        >
          {digit}
        </motion.span>
      </AnimatePresence>
    </span>
  );
}

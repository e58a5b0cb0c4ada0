import { motion } from "motion/react";
import { useEffect, useRef } from "react";
import type { Lettering } from "./letterings";

const FILL_SECONDS = 0.2;

/** Draws each stroke at its time, then fills it; tells when the last has finished. */
export function StrokeLettering({ lettering, onFinished }: { lettering: Lettering; onFinished?: () => void }) {
  const finished = useRef(0);
  const reported = useRef(false);
  const onFinishedRef = useRef(onFinished);
  useEffect(() => {
    onFinishedRef.current = onFinished;
  });
  const [, , width, height] = lettering.viewBox.split(" ").map(Number);

  return (
    <svg
      role="img"
      aria-label={lettering.label}
      viewBox={lettering.viewBox}
      className="w-full max-w-[400px] opacity-90"
      style={{ aspectRatio: `${width} / ${height}` }}
    >
      {lettering.strokes.map((stroke, index) => (
        <motion.path
          key={index}
          d={stroke.d}
          className="fill-primary-400 stroke-primary-300/30"
          strokeWidth={3.5}
          strokeLinecap="round"
          strokeLinejoin="round"
          fillRule="nonzero"
          initial={{ pathLength: 0, opacity: 0, fillOpacity: 0.05 }}
          animate={{ pathLength: 1, opacity: 1, fillOpacity: 1 }}
          transition={{
            opacity: { delay: stroke.delay, duration: 0.01 },
            pathLength: { delay: stroke.delay, duration: stroke.duration, ease: "easeInOut" },
            fillOpacity: { delay: stroke.delay + stroke.duration, duration: FILL_SECONDS, ease: "easeIn" },
          }}
          onAnimationComplete={() => {
            finished.current += 1;
            if (finished.current >= lettering.strokes.length && !reported.current) {
              reported.current = true;
              onFinishedRef.current?.();
            }
          }}
        />
      ))}
    </svg>
  );
}

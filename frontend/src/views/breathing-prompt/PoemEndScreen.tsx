import { CircleCheck } from "lucide-react";
import { useEffect, useEffectEvent, useState } from "react";
import { END_SCREEN_TIMES } from "./end-screen";
import { POEMS } from "./poems";

/** A check mark and a short poem, then the prompt closes. */
export function PoemEndScreen({ onCompleted }: { onCompleted: () => void }) {
  const [poem] = useState(() => POEMS[Math.floor(Math.random() * POEMS.length)]!);
  const complete = useEffectEvent(onCompleted);
  useEffect(() => {
    const timer = setTimeout(() => complete(), END_SCREEN_TIMES.poemClose);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div data-testid="poem-end-screen" className="flex size-full flex-col items-center justify-center gap-1">
      <CircleCheck aria-label="Session complete" className="mb-8 size-14 text-primary-400 @lg:size-24" />
      <div
        data-testid="poem"
        className="text-left text-(length:--text-sm) tracking-[0.2em] text-foreground/60 select-none @lg:text-(length:--text-2xl)"
      >
        {poem.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
    </div>
  );
}

import { AnimatePresence } from "motion/react";
import type { NotificationAction } from "@/bridge/types";
import { NotificationCard } from "./NotificationCard";

/**
 * What the page runs while idle so that its first card shows sooner: the class merger builds its
 * tables on its first merge in a page, about 10 ms of the first card's 45 ms from its event to
 * its first frame, and the page keeps them (2 MiB) from its first card on anyway.
 */
export { warmUpClassMerge as warmUp } from "@/ui/cn";

/** The card on show and its fades: the page fetches this with its first notification. */
export function NotificationCards({
  shown,
  onAnswer,
}: {
  shown: { key: number; duration: number } | undefined;
  onAnswer: (key: number, action: NotificationAction) => void;
}) {
  return (
    <AnimatePresence mode="wait">
      {shown && <NotificationCard key={shown.key} duration={shown.duration} onAnswer={(action) => onAnswer(shown.key, action)} />}
    </AnimatePresence>
  );
}

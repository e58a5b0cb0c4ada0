import { AnimatePresence } from "motion/react";
import type { NotificationAction } from "@/bridge/types";
import { NotificationCard } from "./NotificationCard";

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

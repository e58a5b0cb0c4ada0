import { Timer } from "lucide-react";
import type { ReactNode } from "react";
import { SUPPORT_ADDRESS } from "@/app/view-error-boundary";

/** What an early end shows for its last moment: a goodbye, or when the prompt comes back. */
export function PromptFarewell({ mode }: { mode: "early_exit" | "snooze" }) {
  return (
    <div className="flex size-full items-center justify-center gap-3 text-(length:--text-xl) text-muted-foreground @lg:text-(length:--text-4xl)">
      {mode === "snooze" ? (
        <>
          <Timer aria-hidden="true" className="size-10 @lg:size-18" />
          <span className="whitespace-pre">{" 2 min"}</span>
        </>
      ) : (
        "See you later!"
      )}
    </div>
  );
}

const LOAD_FAILED_TEXT = `Something went wrong while starting your breathing exercise. Please report it to ${SUPPORT_ADDRESS}.`;

export function PromptErrorPage({ text = LOAD_FAILED_TEXT, children }: { text?: string; children?: ReactNode }) {
  return (
    <div className="flex size-full flex-col items-center justify-center gap-5 px-8">
      <p className="text-center text-(length:--text-sm) text-muted-foreground">{text}</p>
      {children}
    </div>
  );
}

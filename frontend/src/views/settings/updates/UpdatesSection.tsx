import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { checksStartedAtom, stateAtom } from "./updater-store";
import { UpdateStatus } from "./UpdateStatus";
import { useUpdater, type Updater } from "./use-updater";

const AUTOMATIC_CHECK_MS = 120_000;

/**
 * The updates section. It shares the page's updater state (the settings page
 * may hand it the updater it already holds), and while it is shown and up to
 * date it checks by itself 120 s after it last became idle.
 */
export function UpdatesSection({ updater: given }: { updater?: Updater }) {
  const own = useUpdater();
  const updater = given ?? own;
  const store = useStore();
  const checksStarted = useAtomValue(checksStartedAtom);
  const state = updater.channel === "self-updating" ? updater.state : undefined;
  const check = updater.channel === "self-updating" ? updater.checkForUpdate : undefined;

  useEffect(() => {
    if (state !== "idle" || !check) return;
    const timer = setTimeout(() => {
      if (store.get(stateAtom) === "idle") void check();
    }, AUTOMATIC_CHECK_MS);
    return () => clearTimeout(timer);
  }, [state, checksStarted, check, store]);

  if (updater.channel !== "self-updating") return null;
  return (
    <div data-testid="updates-section" className="flex flex-col gap-4 text-[15px]">
      <p className="text-muted-foreground">Keep Tolvi up to date.</p>
      <UpdateStatus
        state={updater.state}
        progress={updater.progress}
        version={updater.version}
        error={updater.error}
        onDownload={() => void updater.downloadUpdate()}
        onInstall={() => void updater.installUpdate()}
        onCheckForUpdate={() => void updater.checkForUpdate()}
      />
    </div>
  );
}

import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { SettingsCard } from "../SettingsCard";
import { checksStartedAtom, stateAtom } from "./updater-store";
import { UpdateStatus } from "./UpdateStatus";
import type { Updater } from "./use-updater";

const AUTOMATIC_CHECK_MS = 120_000;

/**
 * The updates section, given the updater the settings page holds (so the
 * sidebar and the section share one state). While it is shown and up to date
 * it checks by itself 120 s after it last became idle.
 */
export function UpdatesSection({ updater }: { updater: Updater }) {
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

  if (updater.channel === "package-manager")
    return (
      <div data-testid="updates-section">
        <SettingsCard description="Keep Tolvi up to date." className="text-(length:--text-sm)">
          <p data-testid="updates-from-package-manager">
            Tolvi was installed with your system&apos;s package manager: its updates come from there.
          </p>
        </SettingsCard>
      </div>
    );
  if (updater.channel !== "self-updating") return null;
  return (
    <div data-testid="updates-section">
      <SettingsCard description="Keep Tolvi up to date." className="text-(length:--text-sm)">
        <UpdateStatus
          state={updater.state}
          downloadPending={updater.downloadPending}
          progress={updater.progress}
          version={updater.version}
          error={updater.error}
          onDownload={() => void updater.downloadUpdate()}
          onInstall={() => void updater.installUpdate()}
          onCheckForUpdate={() => void updater.checkForUpdate()}
          onCancelDownload={() => void updater.cancelDownload()}
          onTryAgain={() => void updater.tryAgain()}
        />
      </SettingsCard>
    </div>
  );
}

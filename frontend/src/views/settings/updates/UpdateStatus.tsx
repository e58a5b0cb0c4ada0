import { Button } from "@/ui/button";
import type { UpdaterState } from "./updater-store";

export interface UpdateStatusProps {
  state: UpdaterState;
  /** A download was asked for and has not answered yet: it can be cancelled. */
  downloadPending?: boolean;
  progress: number;
  version: string | undefined;
  error: unknown;
  onDownload: () => void;
  onInstall: () => void;
  onCheckForUpdate: () => void;
  onCancelDownload?: () => void;
  onTryAgain?: () => void;
}

const FALLBACK_ERROR = "An error occurred while checking for updates.";

/** The updater's failures arrive as plain text, so the fixed text is what usually shows. */
function errorText(error: unknown): string {
  if (typeof error === "object" && error !== null && "message" in error && typeof error.message === "string" && error.message) {
    return error.message;
  }
  return FALLBACK_ERROR;
}

function Version({ version, after }: { version: string | undefined; after: string }) {
  return (
    <p>
      Version <span className="font-medium text-primary dark:text-primary-400">{version}</span>
      {after}
    </p>
  );
}

function Progress({ progress }: { progress: number }) {
  // Without an announced size there is no share to show: the bar only says that bytes are coming.
  const known = Number.isFinite(progress);
  const percent = known ? Math.round(progress * 100) : 0;
  return (
    <div className="flex flex-col gap-2">
      <div className="flex justify-between text-(length:--text-xs) text-muted-foreground">
        <span>Downloading…</span>
        {known && <span data-testid="download-percent">{`${percent}%`}</span>}
      </div>
      <div
        role="progressbar"
        aria-label="Download progress"
        aria-valuenow={known ? percent : undefined}
        className="h-1.5 w-full overflow-hidden rounded-full bg-muted/40"
      >
        {known ? (
          <div className="h-full rounded-full bg-primary" style={{ width: `${percent}%` }} />
        ) : (
          <div className="h-full w-full animate-pulse rounded-full bg-primary/40" />
        )}
      </div>
    </div>
  );
}

export function UpdateStatus({
  state,
  downloadPending = false,
  progress,
  version,
  error,
  onDownload,
  onInstall,
  onCheckForUpdate,
  onCancelDownload,
  onTryAgain,
}: UpdateStatusProps) {
  const action = (label: string, onClick: (() => void) | undefined) =>
    onClick && (
      <Button variant="glass-primary" size="sm" className="self-start" onClick={onClick}>
        {label}
      </Button>
    );
  switch (state) {
    case "idle":
      return (
        <>
          <p className="text-muted-foreground">You're up to date.</p>
          {action("Check for update", onCheckForUpdate)}
        </>
      );
    case "checking":
      return <p className="text-muted-foreground">Checking for updates…</p>;
    case "download-ready":
      return (
        <>
          <Version version={version} after=" is available." />
          {downloadPending ? action("Cancel download", onCancelDownload) : action("Download update", onDownload)}
        </>
      );
    case "downloading":
      return (
        <>
          <Progress progress={progress} />
          {downloadPending && action("Cancel download", onCancelDownload)}
        </>
      );
    case "downloaded":
      return (
        <>
          <Version version={version} after=" is ready to install." />
          {action("Install update", onInstall)}
        </>
      );
    case "installing":
      return <p className="text-muted-foreground">Installing…</p>;
    case "installed":
      return <p>Update installed. Relaunch to apply.</p>;
    case "error":
      return (
        <>
          <p className="text-destructive">{errorText(error)}</p>
          {action("Try again", onTryAgain)}
        </>
      );
  }
}

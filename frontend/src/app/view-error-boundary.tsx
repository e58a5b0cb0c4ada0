import { Component, type ErrorInfo, type ReactNode } from "react";
import { log } from "@/bridge/shell/log";
import { LogLevel } from "@/bridge/types";
import { logFailure } from "@/bridge/use-fire-and-forget";

export interface ViewErrorBoundaryProps {
  /** The window's view, named in the log line. */
  view: string;
  /** Drawn in place of the children once they threw, inside the view's own frame. */
  fallback: ReactNode;
  /** Runs once per failure: the prompt windows close themselves here. */
  onFailure?: () => void;
  /** A change starts the children afresh (the prompt windows change it when their prompt closes). */
  resetKey?: unknown;
  children: ReactNode;
}

interface State {
  failed: boolean;
  resetKey: unknown;
}

/**
 * Every page lives as long as the program: a view that threw would otherwise stay
 * blank until the next start. The failure goes to the program's log, the view shows
 * a short text in its place.
 */
export class ViewErrorBoundary extends Component<ViewErrorBoundaryProps, State> {
  override state: State = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: ViewErrorBoundaryProps, state: State): Partial<State> | null {
    return Object.is(props.resetKey, state.resetKey) ? null : { failed: false, resetKey: props.resetKey };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
    const where = info.componentStack?.trim().split("\n")[0]?.trim();
    const message = `the ${this.props.view} view failed: ${text}${where ? ` (${where})` : ""}`;
    console.error(message, error);
    log(LogLevel.Error, message).catch(logFailure("plugin:log|log"));
    this.props.onFailure?.();
  }

  override render(): ReactNode {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export const SUPPORT_ADDRESS = "support@tolviapp.io";
export const VIEW_FAILED_TEXT = `Something went wrong. Please report it to ${SUPPORT_ADDRESS}.`;

/** The fallback's text, for the views to place inside their own frame. */
export function ViewFailed({ className }: { className?: string }) {
  return (
    <p role="alert" data-testid="view-failed" className={className ?? "text-center text-(length:--text-sm) text-muted-foreground"}>
      {VIEW_FAILED_TEXT}
    </p>
  );
}

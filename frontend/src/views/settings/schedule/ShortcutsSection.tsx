import { TriangleAlertIcon, XIcon } from "lucide-react";
import type { Shortcut, ShortcutTrigger } from "@/bridge/types";
import { cn } from "@/ui/cn";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { bindShortcut, SHORTCUT_TRIGGERS, unbindShortcut, unboundShortcuts } from "./schedule-values";

const ADD = "__add__";

function TriggerRow({ trigger, label, available }: { trigger: ShortcutTrigger; label: string; available: Shortcut[] }) {
  const { settings, update } = useSettings();
  const bound = settings.shortcuts[trigger] ?? [];
  const addable = unboundShortcuts(available, bound);
  return (
    <div className="flex flex-col gap-2">
      <span className="text-(length:--text-xs) text-muted-foreground">{label}</span>
      <div role="group" aria-label={label} className="flex min-h-6 flex-wrap items-center gap-1.5">
        {bound.map((shortcut, index) => {
          const missing = !available.some((a) => a.name === shortcut.name);
          return (
            <span
              key={`${shortcut.name}-${index}`}
              title={missing ? "This shortcut no longer exists in the macOS Shortcuts app" : undefined}
              className={cn(
                "flex h-6 items-center gap-1 rounded-full px-2 text-(length:--text-xs)",
                missing ? "bg-destructive/10 text-destructive" : "bg-muted text-foreground",
              )}
            >
              {missing && <TriangleAlertIcon className="size-2.5" aria-hidden="true" />}
              {shortcut.name}
              <button
                type="button"
                aria-label={`Remove ${shortcut.name}`}
                className="cursor-pointer"
                onClick={() => update((s) => unbindShortcut(s, trigger, shortcut.name))}
              >
                <XIcon className="size-2.5" />
              </button>
            </span>
          );
        })}
        {addable.length > 0 && (
          <Select value={ADD} onValueChange={(name) => update((s) => bindShortcut(s, trigger, name))}>
            <SelectTrigger
              size="sm"
              aria-label={`Add shortcut to ${label}`}
              className="h-6 rounded-full border-dashed text-(length:--text-xs)"
            >
              <SelectValue />
            </SelectTrigger>
            <SelectContent className="dark">
              <SelectItem value={ADD}>+ Add shortcut</SelectItem>
              {addable.map((shortcut) => (
                <SelectItem key={shortcut.name} value={shortcut.name}>
                  {shortcut.name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </div>
    </div>
  );
}

export function ShortcutsSection({ availableShortcuts }: { availableShortcuts: Shortcut[] }) {
  return (
    <SettingsCard description="Run macOS Shortcuts automatically when breathing events occur.">
      <div className="flex flex-col gap-5">
        {availableShortcuts.length === 0 ? (
          <p className="text-(length:--text-xs) text-muted-foreground/60">
            No shortcuts found. Create shortcuts in the macOS Shortcuts app.
          </p>
        ) : (
          SHORTCUT_TRIGGERS.map(({ trigger, label }) => (
            <TriggerRow key={trigger} trigger={trigger} label={label} available={availableShortcuts} />
          ))
        )}
      </div>
    </SettingsCard>
  );
}

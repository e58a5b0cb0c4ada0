import { createContext, use, type ReactNode } from "react";
import { cn } from "@/ui/cn";

const EmbeddedContext = createContext(false);

/** Inside the settings page the sections sit flat in their column; elsewhere each is a card. */
export function SettingsCardEmbedding({ embedded, children }: { embedded: boolean; children: ReactNode }) {
  return <EmbeddedContext value={embedded}>{children}</EmbeddedContext>;
}

export function SettingsCard({
  title,
  description,
  className,
  children,
}: {
  title?: ReactNode;
  description?: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  const embedded = use(EmbeddedContext);
  const hasHeader = title !== undefined || description !== undefined;
  return (
    <section
      data-slot="settings-card"
      className={cn(
        "settings-card flex flex-col",
        embedded ? "gap-3 bg-transparent" : "gap-4 rounded-[14px] px-4 py-4 ring-1 ring-foreground/10",
        className,
      )}
    >
      {hasHeader && (
        <header className="flex flex-col gap-1">
          {title !== undefined && (
            <h2 className="text-(length:--text-xs) font-medium tracking-widest text-muted-foreground uppercase">{title}</h2>
          )}
          {description !== undefined && <p className="text-(length:--text-sm) text-muted-foreground">{description}</p>}
        </header>
      )}
      <div className="flex flex-col gap-4">{children}</div>
    </section>
  );
}

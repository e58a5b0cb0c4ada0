import { Skeleton } from "@/ui/skeleton";

function Bar({ className }: { className: string }) {
  return <Skeleton className={`rounded-lg ${className}`} />;
}

function SkeletonBlock({ rows }: { rows: number }) {
  return (
    <div className="flex flex-col gap-4">
      <Bar className="h-3 w-48" />
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="flex items-center gap-4">
          <Bar className="h-3 w-20" />
          <Bar className="h-2 flex-1" />
          <Bar className="h-3 w-10" />
        </div>
      ))}
    </div>
  );
}

/** The form's outline while the settings load. */
export function SettingsSkeleton() {
  return (
    <div data-testid="settings-skeleton" aria-busy="true" className="flex size-full gap-3 p-3">
      <div className="flex w-[200px] shrink-0 flex-col gap-3 rounded-[18px] bg-muted/30 p-3">
        <div className="h-7" />
        <div className="flex items-center gap-2">
          <Skeleton className="size-6 rounded-full" />
          <Bar className="h-4 w-16" />
        </div>
        {Array.from({ length: 6 }, (_, i) => (
          <Bar key={i} className="h-3 w-28" />
        ))}
      </div>
      <div className="flex flex-1 flex-col gap-3 px-5 pt-8">
        <Bar className="h-5 w-40" />
        <SkeletonBlock rows={4} />
        <SkeletonBlock rows={2} />
      </div>
    </div>
  );
}

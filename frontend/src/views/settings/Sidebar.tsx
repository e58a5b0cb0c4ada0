import { ChevronDownIcon, DownloadIcon, SparklesIcon } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { usePlatformContext } from "@/app/platform-context";
import { logoLightUrl } from "@/assets/logos";
import { cn } from "@/ui/cn";
import { focusRing } from "@/ui/focus";
import { MacWindowButtons } from "./frame/MacWindowButtons";
import { useSettingsFormNavigation } from "./navigation";
import { isGroupDisabled, type SidebarGroup } from "./sidebar-groups";

const COLLAPSE = { duration: 0.15, ease: "easeInOut" } as const;

function NewBadge() {
  return (
    <span className="absolute -top-3 -right-3 flex items-center gap-1 rounded-full bg-secondary-600 px-1.5 py-0.5 text-[10px] font-medium text-white">
      <SparklesIcon className="size-2.5" aria-hidden="true" />
      New!
    </span>
  );
}

function Group({ group }: { group: SidebarGroup }) {
  const { activeSection, collapsedGroups, setActiveSection, toggleGroup } = useSettingsFormNavigation();
  const collapsed = collapsedGroups.has(group.id);
  const Icon = group.icon;
  const marked = group.newSince !== undefined;
  return (
    <div
      data-testid={`sidebar-group-${group.id}`}
      className={cn(
        "relative",
        marked && "group/new rounded-xl outline-2 outline-offset-4 outline-secondary/10 outline-dashed hover:outline-secondary/60",
      )}
    >
      {marked && <NewBadge />}
      <button
        type="button"
        aria-expanded={!collapsed}
        onClick={() => toggleGroup(group.id)}
        className={cn("flex w-full cursor-pointer items-center gap-2 py-1.5 text-muted-foreground", focusRing)}
      >
        <Icon className="size-4" aria-hidden="true" />
        <span className="flex-1 text-left text-(length:--text-2xs) tracking-widest uppercase">{group.label}</span>
        <motion.span animate={{ rotate: collapsed ? -90 : 0 }} transition={COLLAPSE} className="flex">
          <ChevronDownIcon className="size-3" aria-hidden="true" />
        </motion.span>
      </button>
      <AnimatePresence initial={false}>
        {!collapsed && (
          <motion.ul
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={COLLAPSE}
            className="ml-2 flex flex-col gap-0.5 overflow-hidden border-l border-foreground/10 pl-4"
          >
            {group.entries
              .filter((entry) => entry.disabled !== true)
              .map((entry) => {
                const active = entry.id === activeSection;
                return (
                  <li key={entry.id}>
                    <button
                      type="button"
                      aria-current={active ? "page" : undefined}
                      onClick={() => setActiveSection(entry.id)}
                      className={cn(
                        "flex w-full cursor-pointer items-center rounded-lg px-2 py-1 text-left text-(length:--text-sm)",
                        active
                          ? "bg-primary/10 font-medium text-primary dark:text-primary-400"
                          : "text-muted-foreground hover:text-foreground",
                        focusRing,
                      )}
                    >
                      {entry.label}
                      {entry.updateReady && <DownloadIcon className="size-3 text-amber-500" aria-label="download available" />}
                    </button>
                  </li>
                );
              })}
          </motion.ul>
        )}
      </AnimatePresence>
    </div>
  );
}

export function Sidebar({ groups }: { groups: SidebarGroup[] }) {
  const { platform, appVersion } = usePlatformContext();
  return (
    <nav
      aria-label="Settings sections"
      className="scrollbar hidden h-full w-[200px] shrink-0 flex-col overflow-y-auto rounded-[18px] border border-foreground/10 bg-muted/30 p-3 @md:flex @4xl:w-[304px]"
    >
      <div className="h-7 shrink-0">{platform === "macos" && <MacWindowButtons />}</div>
      <div className="mb-4 flex items-center gap-2">
        <img src={logoLightUrl} alt="" className="size-6" />
        <span className="font-display text-(length:--text-xl) font-bold">Tolvi</span>
        <span className="font-mono text-(length:--text-xs) text-muted-foreground">{appVersion}</span>
      </div>
      <div className="flex flex-col gap-4">
        {groups
          .filter((group) => !isGroupDisabled(group))
          .map((group) => (
            <Group key={group.id} group={group} />
          ))}
      </div>
    </nav>
  );
}

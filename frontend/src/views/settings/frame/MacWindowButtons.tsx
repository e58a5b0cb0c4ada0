import { closeWindow, setFullscreen } from "@/bridge/shell/window";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";
import { cn } from "@/ui/cn";

/** The traffic lights: grey until the pointer is over them; red and yellow hide the window, green goes full screen. */
export function MacWindowButtons() {
  const close = useFireAndForget("plugin:window|close", closeWindow);
  const fullscreen = useFireAndForget("plugin:window|set_fullscreen", setFullscreen);
  const buttons = [
    { label: "Close", color: "group-hover/lights:bg-mac-close", glyph: "×", onClick: close },
    { label: "Minimize", color: "group-hover/lights:bg-mac-minimize", glyph: "−", onClick: close },
    {
      label: "Full screen",
      color: "group-hover/lights:bg-mac-zoom",
      glyph: "+",
      onClick: fullscreen,
    },
  ];
  return (
    <div className="group/lights flex h-full items-center gap-2 px-1">
      {buttons.map((b) => (
        <button
          key={b.label}
          type="button"
          aria-label={b.label}
          onClick={b.onClick}
          className={cn(
            "flex size-3 items-center justify-center rounded-full bg-muted-foreground/30 text-[9px] leading-none text-black/60",
            b.color,
          )}
        >
          <span className="opacity-0 group-hover/lights:opacity-100" aria-hidden="true">
            {b.glyph}
          </span>
        </button>
      ))}
    </div>
  );
}

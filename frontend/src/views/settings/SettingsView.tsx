import { useAppEvent } from "@/bridge/use-app-event";
import { EVENTS } from "@/bridge/types";
import { logoLightUrl } from "@/assets/logos";
import { useResolvedTheme } from "@/ui/theme";
import { useLastEvent, ViewPlaceholder } from "../placeholder";

export function SettingsView() {
  const dark = useResolvedTheme() === "dark";
  const [lastEvent, setLastEvent] = useLastEvent();
  useAppEvent(EVENTS.onboardingCompleted, (event) => setLastEvent(event.event));
  return (
    <ViewPlaceholder opaqueBackground="windows:bg-mauve-800/95" name="SettingsView" dark={dark} lastEvent={lastEvent}>
      <img src={logoLightUrl} alt="" className="h-6" />
    </ViewPlaceholder>
  );
}

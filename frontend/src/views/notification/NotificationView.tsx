import { logoUrl } from "@/assets/logos";
import { useAppEvent } from "@/bridge/use-app-event";
import { EVENTS, type NotificationPayload } from "@/bridge/types";
import { useLastEvent, ViewPlaceholder } from "../placeholder";

export function NotificationView() {
  const [lastEvent, setLastEvent] = useLastEvent();
  useAppEvent<NotificationPayload>(EVENTS.notification, (event) => setLastEvent(JSON.stringify(event.payload)));
  return (
    <ViewPlaceholder opaqueBackground="windows:bg-background" name="NotificationView" dark lastEvent={lastEvent}>
      <img src={logoUrl} alt="logo" className="size-8 opacity-50" />
    </ViewPlaceholder>
  );
}

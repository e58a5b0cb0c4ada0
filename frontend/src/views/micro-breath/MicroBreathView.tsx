import { useSchedulerTriggered } from "@/bridge/use-app-event";
import { useLastEvent, ViewPlaceholder } from "../placeholder";

export function MicroBreathView() {
  const [lastEvent, setLastEvent] = useLastEvent();
  useSchedulerTriggered("MicroBreath", (payload) => setLastEvent(JSON.stringify(payload)));
  return <ViewPlaceholder opaqueBackground="windows:bg-background" name="MicroBreathView" dark lastEvent={lastEvent} />;
}

import { useSchedulerTriggered } from "@/bridge/use-app-event";
import { useLastEvent, ViewPlaceholder } from "../placeholder";

export function BreathingPromptView() {
  const [lastEvent, setLastEvent] = useLastEvent();
  useSchedulerTriggered("BreathingPrompt", (payload) => setLastEvent(JSON.stringify(payload)));
  return <ViewPlaceholder opaqueBackground="windows:bg-mauve-900/95" name="BreathingPromptView" dark lastEvent={lastEvent} />;
}

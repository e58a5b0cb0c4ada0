// React's scheduler hands its work on through a MessageChannel unless the page has setImmediate.
// WebKitGTK carries every MessageChannel message through its network process and back, waking two
// more processes several times for each redraw; a message the window posts to itself stays in the
// web process. So the page gets a setImmediate made of those, before React is loaded (main.tsx
// imports this first).

const TASK_MESSAGE = "tolvi:immediate-task";

type Immediate = (callback: () => void) => void;

export function installImmediateTasks(target: Window & { setImmediate?: Immediate }): void {
  if (typeof target.setImmediate === "function") return;
  const queue: (() => void)[] = [];
  target.addEventListener("message", (event) => {
    if (event.source !== target || event.data !== TASK_MESSAGE) return;
    event.stopImmediatePropagation();
    queue.shift()?.();
  });
  target.setImmediate = (callback) => {
    queue.push(callback);
    target.postMessage(TASK_MESSAGE, "*");
  };
}

installImmediateTasks(window);

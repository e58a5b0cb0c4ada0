// A fake native side, injected at document start before the real bridge
// script, as the program's prelude is. It reads its set-up from
// window.__FAKE_NATIVE_CONFIG__ ({ label, platform, replies }), records every
// call, answers in call order and lets a test emit events to page listeners.
// A reply is { value } or { error }, { byId: { [id]: reply } } to answer by
// the call's `id` argument, { by: "a.b", replies: { [value]: reply } } to answer
// by the argument at that path, or { held: true } to keep the call waiting
// until answerHeld; a test may change replies with setReply and send messages
// on a channel the page registered with toChannel.
(() => {
  const config = window.__FAKE_NATIVE_CONFIG__;
  const calls = [];
  const listeners = new Map();
  const held = [];
  let nextListener = 1;

  // Replies go out on a microtask: the page's fake clock must not hold them back.
  const send = (message) => Promise.resolve().then(() => window.__TOLVI_RECEIVE__(message));

  function sendReply(id, reply) {
    if ("error" in reply) return send({ kind: "reply", id, ok: false, error: reply.error });
    return send({ kind: "reply", id, ok: true, value: reply.value });
  }

  function answer(call) {
    const { id, cmd, args } = call;
    if (cmd === "plugin:event|listen") {
      const listenerId = nextListener++;
      listeners.set(listenerId, { event: args.event, handler: args.handler });
      return send({ kind: "reply", id, ok: true, value: listenerId });
    }
    if (cmd === "plugin:event|unlisten") {
      listeners.delete(args.eventId);
      return send({ kind: "reply", id, ok: true, value: null });
    }
    let reply = config.replies[cmd];
    if (reply !== undefined && "byId" in reply) reply = reply.byId[String(args.id)];
    if (reply !== undefined && "by" in reply) {
      const key = reply.by.split(".").reduce((value, name) => (value == null ? undefined : value[name]), args);
      reply = reply.replies[String(key)];
    }
    if (reply !== undefined && "held" in reply) return held.push(call);
    if (reply === undefined) return send({ kind: "reply", id, ok: false, error: `command ${cmd} not found` });
    return sendReply(id, reply);
  }

  window.__TOLVI_INIT__ = { label: config.label, platform: config.platform };
  window.webkit = {
    messageHandlers: {
      tolvi: {
        postMessage(text) {
          const call = JSON.parse(text);
          calls.push(call);
          answer(call);
        },
      },
    },
  };
  window.__fakeNative = {
    calls,
    setReply(cmd, reply) {
      config.replies[cmd] = reply;
    },
    answerHeld(cmd, reply) {
      for (const call of held.filter((c) => c.cmd === cmd)) {
        held.splice(held.indexOf(call), 1);
        sendReply(call.id, reply);
      }
    },
    toChannel(handler, event) {
      send({ kind: "event", handler, event });
    },
    listenerCount: (event) => [...listeners.values()].filter((l) => l.event === event).length,
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) send({ kind: "event", handler: listener.handler, event: { event, id, payload } });
      }
    },
  };
})();

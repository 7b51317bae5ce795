#include "shell/bridge/bridge_script.hpp"

namespace orvane {

namespace {

    // Handlers are kept by the page before subscribing natively, so an event that
    // arrives while "event:listen" is still in flight is not lost.
    constexpr std::string_view script = R"JS((() => {
  if (window.orvane) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  const handlers = new Map();
  let nextKey = 1;

  function invoke(name, args = {}) {
    let message;
    try {
      message = JSON.stringify({ name, args });
    } catch (error) {
      return Promise.reject(error);
    }
    if (!channel) return Promise.reject(new Error("the native side is not reachable"));
    return channel.postMessage(message).catch((error) => {
      throw error instanceof Error ? error : new Error(String(error));
    });
  }

  async function listen(event, handler) {
    const key = nextKey++;
    if (!handlers.has(event)) handlers.set(event, new Map());
    handlers.get(event).set(key, handler);
    let id;
    try {
      id = await invoke("event:listen", { event });
    } catch (error) {
      handlers.get(event).delete(key);
      throw error;
    }
    return async () => {
      const forEvent = handlers.get(event);
      if (forEvent) forEvent.delete(key);
      await invoke("event:unlisten", { event, id });
    };
  }

  function deliver(batch) {
    for (const [event, payload] of batch) {
      const forEvent = handlers.get(event);
      if (!forEvent) continue;
      for (const handler of Array.from(forEvent.values())) {
        try {
          handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    }
  }

  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__orvane_deliver", { value: deliver });

  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const link = event.target.closest("a");
    if (!link || link.target !== "_blank") return;
    const address = link.href;
    if (!/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    event.preventDefault();
    invoke("opener:open_url", { url: address }).catch((error) => console.error(error));
  });
})();
)JS";

}

std::string_view bridge_script() { return script; }

}

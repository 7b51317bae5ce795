#include "shell/bridge/bridge_script.hpp"

#include "shell/bridge/page_call.hpp"

namespace orvane {

namespace {

    // Handlers are kept by the page before subscribing natively, so an event
    // that arrives while "event:listen" is still in flight is not lost. A call
    // is posted to the call path and answered there at once, accepted or
    // refused; its answer comes later with the events, in order behind every
    // event emitted before it. One post to the events path always waits for
    // the next of them. A call's id carries a key of this document, so an
    // answer meant for a document that was replaced settles nothing here.
    constexpr std::string_view script_template = R"JS((() => {
  if (window.orvane) return;
  const handlers = new Map();
  let nextKey = 1;
  const documentKey = crypto.randomUUID();
  let nextCall = 1;
  const waiting = new Map();

  const post = (path, body) =>
    fetch(path, { method: "POST", body, headers: { "Content-Type": "application/json" } });

  function settle(id, ok, value) {
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    if (ok) call.resolve(value);
    else call.reject(new Error(value));
  }

  function invoke(name, args = {}) {
    const id = documentKey + ":" + nextCall++;
    let message;
    try {
      message = JSON.stringify({ id, name, args });
    } catch (error) {
      return Promise.reject(error);
    }
    const answer = new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    post("@CALL_PATH@", message).then(
      async (response) => {
        if (!response.ok) settle(id, false, (await response.text()) || "the call was refused (" + response.status + ")");
      },
      () => settle(id, false, "the native side is not reachable"));
    return answer;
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
    for (const [kind, ...item] of batch) {
      if (kind === "reply") {
        settle(...item);
        continue;
      }
      const [event, payload] = item;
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

  // A refusal ends the waiting for good; a failed request (the window
  // closing, say) is tried again a second later rather than at once.
  async function waitForDeliveries() {
    for (;;) {
      let response;
      try {
        response = await post("@EVENTS_PATH@", "{}");
      } catch {
        await new Promise((resume) => setTimeout(resume, 1000));
        continue;
      }
      if (!response.ok) {
        console.error("the native side refused to deliver events: " + (await response.text()));
        return;
      }
      deliver(await response.json());
    }
  }

  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke, listen }) });
  waitForDeliveries();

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

    void replace_all(std::string& text, std::string_view token, std::string_view value)
    {
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
            text.replace(at, token.size(), value);
    }

}

std::string const& bridge_script()
{
    static std::string const script = [] {
        std::string text(script_template);
        replace_all(text, "@CALL_PATH@", page_call_path);
        replace_all(text, "@EVENTS_PATH@", page_events_path);
        return text;
    }();
    return script;
}

}

#include "desktop/framework/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace tarn::framework {
namespace {

// Calls go out as one JSON text {"cmd", "args"} with the arguments as JSON
// text of their own, so the application reads them exactly as the page wrote
// them. Answers come back as JSON text too: a reply built as a script object
// would reach the page with its keys reordered. A refused call rejects with
// its plain text, not with an Error object's "Error: ..." form.
constexpr std::string_view kBridge = R"js((() => {
  'use strict';
  if (window.__TARN__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.tarn : undefined;
  const listeners = new Map();
  let nextListener = 1;

  const plainText = (error) =>
    error !== null && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);

  function invoke(cmd, args) {
    if (!channel) return Promise.reject('the bridge is not available');
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(plainText(error));
    }
    if (argsText === undefined) argsText = 'null';
    return channel.postMessage(JSON.stringify({ cmd: String(cmd), args: argsText })).then(
      (reply) => JSON.parse(reply),
      (error) => Promise.reject(plainText(error)));
  }

  // The handler gets {event, id, payload}; the promise gives the function
  // that stops listening.
  function listen(event, handler) {
    const name = String(event);
    return invoke('plugin:event|listen', { event: name }).then(() => {
      const id = nextListener++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, handler);
      return () => {
        const forEvent = listeners.get(name);
        if (forEvent) forEvent.delete(id);
        invoke('plugin:event|unlisten', { event: name, id }).catch(() => {});
      };
    });
  }

  function deliver(event, payloadText) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const payload = JSON.parse(payloadText);
    for (const [id, handler] of Array.from(forEvent.entries())) {
      try {
        handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const fixed = (value) => ({ value, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(window, '__TARN__', fixed(Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({ listen }),
  })));
  Object.defineProperty(window, '__TARN_DELIVER__', fixed(deliver));
})();
)js";

std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view bridge_script() { return kBridge; }

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  return "window.__TARN_DELIVER__ && window.__TARN_DELIVER__(" + js_string(event) + ", " + js_string(payload_json) +
         ");";
}

}  // namespace tarn::framework

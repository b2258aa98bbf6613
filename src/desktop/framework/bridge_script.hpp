// The page's side of the bridge, injected at document start into every page:
// `window.__TARN__.core.invoke(name, args)` and
// `window.__TARN__.event.listen(name, handler)`.
#pragma once

#include <string>
#include <string_view>

namespace tarn::framework {

// The name of the script message handler that carries page calls.
inline constexpr std::string_view kBridgeHandlerName = "tarn";

std::string_view bridge_script();

// The script that hands one event to the page's listeners; `payload_json` is
// the event's payload as JSON text.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace tarn::framework

// The framework's own ops of the test control socket:
//   {"op":"invoke","name":"status","args":{...}}   -> {"answer": JSON text}, or the command's error
//   {"op":"window_state","label":"main"}           -> {"exists","visible","mapped","minimized","title","width","height"}
//   {"op":"wait_loaded","label":"main"}            -> {} once the window's page has loaded
//   {"op":"close_window","label":"main"}           -> {} once the close request has been handled
//   {"op":"events","since":0}                      -> {"events":[{"event","payload"}], "next"}
//   {"op":"wait_events","since":0,"count":1,"timeout_ms":5000}
//                                                  -> as "events" once `count` more are there, or an error
//   {"op":"eval","script":"return document.title;","label":"main"}
//                                                  -> {"value": what the script returns}; the script is
//                                                     the body of an async function
//   {"op":"emit","event":"pairing","payload":{...}} -> {} (sent to every page like the application's own)
//   {"op":"tray_items","tray":"tarn"}             -> {"items":[{"id","label","enabled"}]}
//   {"op":"choose_tray_item","tray":"tarn","item":"open"}
//                                                  -> {} once the menu's handler has run (as a
//                                                     choice in the menu: also on a disabled item)
//   {"op":"pid"}                                   -> {"pid"}
// "label" defaults to "main"; "invoke" calls as that window's own page.
#pragma once

namespace tarn::framework {

class App;

void add_framework_test_ops(App& app);

}  // namespace tarn::framework

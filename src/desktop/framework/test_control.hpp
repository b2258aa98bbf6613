// The test build's control socket: JSON lines on the Unix socket named by
// TARN_TEST_CONTROL (mode 0600). Only the Linux test build has one. Each request is one object with "op" and an
// optional "id"; each answer one line {"id", "ok": true, "result"} or
// {"id", "ok": false, "error"}, in request order per connection. The ops are
// those of App::test_ops(); the framework's own are listed in
// test_control_ops.cpp. Without the variable, or in a build without test
// hooks, no socket is opened.
#pragma once

namespace tarn::framework {

class App;

void start_test_control(App& app);

}  // namespace tarn::framework

// A build without test hooks opens no control socket.
#include "desktop/framework/test_control.hpp"

namespace tarn::framework {

void start_test_control(App&) {}

}  // namespace tarn::framework

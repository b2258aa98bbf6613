#include "server/http/thread_name.hpp"

#include <pthread.h>

namespace tarn::server {

void set_current_thread_name(const std::string& name) {
  // Linux keeps at most 15 characters; longer names are refused whole.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace tarn::server

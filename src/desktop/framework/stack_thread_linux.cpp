/*
 * Runs a job on a POSIX thread with a chosen stack size and blocks the caller until it ends. A
 * false result means the job never started.
 */
#include "desktop/framework/stack_thread.hpp"

#include <pthread.h>

namespace tarn::framework {
namespace {

struct Start {
  std::function<void()> job;
  std::string name;
};

void* run(void* data) {
  auto* start = static_cast<Start*>(data);
  // Thread names hold at most 15 characters.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->job();
  return nullptr;
}

}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::string& name, std::function<void()> job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Lives on the caller's stack and is passed by address; the join below keeps it alive while the
  // thread uses it.
  Start start{std::move(job), name};
  pthread_t thread;
  // A size the system refuses, such as one below its minimum, skips the creation.
  const bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, run, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace tarn::framework

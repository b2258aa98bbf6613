// The fake League client's public side: scripts, logs and counters under one
// lock, and the controls that hand work to the server's thread.
#include "support/fake_lcu.hpp"

#include "support/fake_lcu_server.hpp"

namespace tarn::testing {
namespace {

// Holds the state that the test's thread and the server's thread share: scripts, logs, counters
// and the event client's flag, guarded by mutex_. The server looks up replies through answer_for
// and logs through record and record_frame, whose update wakes threads blocked in the wait
// functions. Pushes, stop and start go the other way: they are posted to the server's thread,
// which owns the sockets. The constructor builds the server and then listens, and the destructor
// ends the server before the shared state goes away.
constexpr std::string_view kSubscribeMessage = R"([5,"OnJsonApiEvent"])";

// The match is exact and includes the query: "GET /a" and "GET /a?x=1" are separate scripts.
std::string key_of(std::string_view method, std::string_view target) {
  return std::string(method) + " " + std::string(target);
}

// What the League client does with a change it has no opinion on: accepts it
// without a word. Reads of unknown resources find nothing.
FakeAnswer unscripted_answer(std::string_view method, const std::string& key) {
  if (method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE") return respond(204);
  return respond(404, R"({"httpStatus":404,"message":"nothing scripted for )" + key + R"("})");
}

}  // namespace

FakeAnswer respond(std::uint16_t status, std::string body) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// port_ reads options_.port because the parameter has been moved from by then; options_ is
// declared first and so is already set.
FakeLcu::FakeLcu(FakeLcuOptions options) : options_(std::move(options)), port_(options_.port) {
  const CertificateNames names = names_of(options_.certificate);
  // A foreign certificate comes from a throwaway authority, while root_pem() still returns
  // authority_'s root, so a client trusting that root has no chain to this server.
  const PemIdentity identity = options_.certificate == ServerCertificate::ForeignRoot
                                   ? TestAuthority("Foreign Test Root").issue(names)
                                   : authority_.issue(names);
  server_ = std::make_unique<Server>(*this, identity);
  start();
}

// Joins the server's thread while the mutex, logs and scripts its coroutines use still exist.
FakeLcu::~FakeLcu() { server_.reset(); }

std::string FakeLcu::base_url() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

lcu::Credentials FakeLcu::credentials() const {
  lcu::Credentials credentials;
  credentials.base_url = base_url();
  credentials.token = options_.token.value_or("");
  return credentials;
}

void FakeLcu::answer(std::string method, std::string target, FakeAnswer answer) {
  // A fixed answer becomes a responder that returns a copy each time, so a script stores one kind
  // of standing answer.
  this->answer(std::move(method), std::move(target), Responder([answer](const ReceivedRequest&) { return answer; }));
}

void FakeLcu::answer(std::string method, std::string target, Responder responder) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier standing answer but leaves the queued ones in place.
  scripts_[key_of(method, target)].standing = std::move(responder);
}

void FakeLcu::answer_once(std::string method, std::string target, FakeAnswer answer) {
  std::lock_guard lock(mutex_);
  scripts_[key_of(method, target)].once.push_back(std::move(answer));
}

FakeAnswer FakeLcu::answer_for(const ReceivedRequest& request) {
  const std::string key = key_of(request.method, request.target);
  // The responder is copied out and called after the lock is released. It may therefore call
  // requests() or answer() on this object, which would deadlock on the non-recursive mutex
  // otherwise.
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    const auto script = scripts_.find(key);
    if (script != scripts_.end()) {
      // With two queued answers and a standing one, requests one and two take the queue and the
      // third gets the standing answer.
      if (!script->second.once.empty()) {
        FakeAnswer next = std::move(script->second.once.front());
        script->second.once.erase(script->second.once.begin());
        return next;
      }
      responder = script->second.standing;
    }
  }
  // The responder is empty when nothing was scripted, or when answer_once alone was used and its
  // queue has run out.
  if (responder) return responder(request);
  return unscripted_answer(request.method, key);
}

void FakeLcu::record(ReceivedRequest request) {
  update([&] { requests_.push_back(std::move(request)); });
}

void FakeLcu::record_frame(ReceivedFrame frame) {
  update([&] { frames_.push_back(std::move(frame)); });
}

template <class Predicate>
bool FakeLcu::wait(std::chrono::milliseconds timeout, Predicate predicate) const {
  std::unique_lock lock(mutex_);
  // Releases the mutex while sleeping and tests the predicate under it, first on entry and then
  // after each wake-up. The result is the predicate's last value, so a condition already met
  // returns true at once.
  return changed_.wait_for(lock, timeout, predicate);
}

std::vector<ReceivedRequest> FakeLcu::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeLcu::clear_requests() {
  std::lock_guard lock(mutex_);
  // wait_for_requests counts from zero again after this.
  requests_.clear();
}

bool FakeLcu::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return requests_.size() >= count; });
}

std::size_t FakeLcu::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::size_t FakeLcu::handshakes() const {
  std::lock_guard lock(mutex_);
  return handshakes_;
}

std::vector<std::string> FakeLcu::server_names() const {
  std::lock_guard lock(mutex_);
  return server_names_;
}

bool FakeLcu::wait_for_event_client(std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return event_client_open_; });
}

using fake_lcu::Push;

// The push functions return once the work is posted, before the frame has been written.
void FakeLcu::push_text(std::string text) { server_->push({Push::Kind::Text, std::move(text)}); }
void FakeLcu::push_binary(std::string bytes) { server_->push({Push::Kind::Binary, std::move(bytes)}); }
void FakeLcu::push_ping(std::string payload) { server_->push({Push::Kind::Ping, std::move(payload)}); }
void FakeLcu::push_close(std::uint16_t code, std::string reason) {
  server_->push({Push::Kind::Close, std::move(reason), code});
}
void FakeLcu::drop_event_client() { server_->push({Push::Kind::Drop, {}}); }
void FakeLcu::push_raw(std::string bytes) { server_->push({Push::Kind::Raw, std::move(bytes)}); }

std::size_t FakeLcu::event_connections() const {
  std::lock_guard lock(mutex_);
  return event_connections_;
}

std::vector<ReceivedFrame> FakeLcu::event_frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool FakeLcu::wait_for_event_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait(timeout, [&] { return frames_.size() >= count; });
}

bool FakeLcu::subscribed() const {
  std::lock_guard lock(mutex_);
  // The log is cleared when a session opens, so front() belongs to the latest one. Control frames
  // are logged too: a ping sent before the subscription makes this false.
  return !frames_.empty() && frames_.front() == ReceivedFrame{ReceivedFrame::Kind::Text, std::string(kSubscribeMessage)};
}

void FakeLcu::stop() {
  // Blocks until the server's thread has run the function, so calling it from a responder, which
  // runs on that thread, would wait forever.
  server_->run_here([this] { server_->close_everything(); });
}

void FakeLcu::start() {
  // With port 0 the first call stores the port the system picked, and a later start() binds that
  // same number. A failed bind is rethrown here through the future.
  port_ = server_->run_here([this] { return server_->listen(port_); });
}

}  // namespace tarn::testing

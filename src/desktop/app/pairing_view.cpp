/*
 * Turns the server's pairing state into the window's form in two steps: one visitor picks the
 * matching view and keeps only the fields the window shows, a second writes that view as one JSON
 * object. The view between them is a plain value with the time already worked out, so writing
 * needs no clock. The writer adds its object to whatever document it is given, or fills a string
 * of its own.
 */
#include "desktop/app/pairing_view.hpp"


namespace tarn::desktop {
namespace {

// Needs an overload for each alternative of the server's state: std::visit doesn't compile when
// one is missing, so a new state must be given a view here.
struct ViewOf {
  std::chrono::steady_clock::time_point now;

  PairingView operator()(const server::pairing::Idle&) const { return pairing_views::Idle{}; }
  PairingView operator()(const server::pairing::Waiting& waiting) const {
    // The cast drops the fraction: 59.9 s left gives 59, and 0.4 s gives 0.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(waiting.expires_at - now);
    // The sign is checked before the cast to unsigned: 3 s after the expiry the count is -3, which
    // would otherwise turn into a huge number.
    return pairing_views::Waiting{waiting.code, left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0};
  }
  PairingView operator()(const server::pairing::InProgress&) const { return pairing_views::InProgress{}; }
  PairingView operator()(const server::pairing::Paired& paired) const {
    return pairing_views::Paired{paired.device.name};
  }
  PairingView operator()(const server::pairing::Failed& failed) const {
    return pairing_views::Failed{failed.reason};
  }
  PairingView operator()(const server::pairing::Expired&) const { return pairing_views::Expired{}; }
};

struct WriteView {
  json::Writer& out;

  void operator()(const pairing_views::Idle&) const { out.key("kind").string("idle"); }
  void operator()(const pairing_views::Waiting& waiting) const {
    out.key("kind").string("waiting");
    out.key("code").string(waiting.code);
    out.key("seconds_left").unsigned_integer(waiting.seconds_left);
  }
  void operator()(const pairing_views::InProgress&) const { out.key("kind").string("in_progress"); }
  void operator()(const pairing_views::Paired& paired) const {
    out.key("kind").string("paired");
    out.key("name").string(paired.name);
  }
  void operator()(const pairing_views::Failed& failed) const {
    out.key("kind").string("failed");
    out.key("reason").string(failed.reason);
  }
  void operator()(const pairing_views::Expired&) const { out.key("kind").string("expired"); }
};

}  // namespace

PairingView pairing_view(const server::PairingState& state, std::chrono::steady_clock::time_point now) {
  return std::visit(ViewOf{now}, state);
}

void write_pairing_view(json::Writer& out, const PairingView& view) {
  out.begin_object();
  std::visit(WriteView{out}, view);
  out.end_object();
}

std::string pairing_view_json(const PairingView& view) {
  std::string out;
  json::Writer writer(out);
  write_pairing_view(writer, view);
  return out;
}

}  // namespace tarn::desktop

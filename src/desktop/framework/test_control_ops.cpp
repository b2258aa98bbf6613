/*
 * Registers the operations through which a test drives the application: each op reads a JSON
 * request and answers through a reply callback. Ops that work on windows, trays or commands copy
 * what they need from the request and hop to the main thread; the event, emit and pid ops work on
 * the calling thread. One event log, filled by the app's emit observer, is shared by the two ops
 * that read it. A missing window or tray is an error, except in window_state, which reports it as
 * a result.
 */
#include "desktop/framework/test_control_ops.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/framework/app.hpp"
#include "desktop/framework/process_id.hpp"

namespace tarn::framework {
namespace {

using Reply = std::function<void(TestOpResult)>;
using Json = nlohmann::ordered_json;

// A missing field and one of another type both give an empty string. The contains test comes first
// because operator[] on a const JSON object must not be given an absent key.
std::string text_of(const nlohmann::json& request, const char* name) {
  return request.contains(name) && request[name].is_string() ? request[name].get<std::string>() : std::string();
}

// A successful answer, placed on the value side by name: a JSON value would
// convert to an error as readily where JSON's implicit conversions are on.
TestOpResult succeeded(Json value) { return TestOpResult(boost::system::in_place_value, std::move(value)); }

std::string label_of(const nlohmann::json& request) {
  return request.contains("label") && request["label"].is_string() ? request["label"].get<std::string>() : "main";
}

// Every event emitted since the control socket opened, for tests to read.
class EventLog {
 public:
  // Several waiters may want different counts, so all are woken. The lock is released first, so
  // that a woken waiter does not run straight into it.
  void add(const std::string& event, const std::string& payload) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({event, payload});
    }
    changed_.notify_all();
  }

  // The events from `since` on, once there are at least `count` of them or
  // the time is up (then false).
  bool wait(std::size_t since, std::size_t count, std::chrono::milliseconds timeout, Json& out) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before any sleep and after each wake-up. With since 3 and count 2 it
    // holds from the fifth event on, and at once if five are already there.
    const bool enough =
        changed_.wait_for(lock, timeout, [&] { return events_.size() >= since + count; });
    Json list = Json::array();
    // Runs after a timeout too, so the caller still gets what has arrived. A `since` past the end
    // gives an empty list.
    for (std::size_t i = since; i < events_.size(); ++i) {
      Json entry;
      entry["event"] = events_[i].first;
      // The last argument turns parse exceptions off: a payload that is not JSON becomes a
      // discarded value instead of throwing out of the wait.
      entry["payload"] = Json::parse(events_[i].second, nullptr, false);
      list.push_back(std::move(entry));
    }
    out = Json::object();
    out["events"] = std::move(list);
    // The total so far, to be passed as the next `since`: after five events it is 5, and the next
    // read starts with the sixth, with no gap or repeat.
    out["next"] = events_.size();
    return enough;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A negative number, a fraction or a string also gives the fallback, since only unsigned JSON
// integers are accepted.
std::size_t count_field(const nlohmann::json& request, const char* name, std::size_t fallback) {
  return request.contains(name) && request[name].is_number_unsigned() ? request[name].get<std::size_t>() : fallback;
}

}  // namespace

void add_framework_test_ops(App& app) {
  TestOps& ops = app.test_ops();

  ops.add("invoke", [](App& app, const nlohmann::json& request, Reply reply) {
    if (!request.contains("name") || !request["name"].is_string()) {
      reply(TestOpError{"invoke needs \"name\""});
      return;
    }
    // "args_text" wins and is passed on unchanged, so a test can send text that is not valid JSON.
    // Otherwise "args" is turned into text, and without either the command gets an empty object.
    std::string args = request.contains("args_text") && request["args_text"].is_string()
                           ? request["args_text"].get<std::string>()
                           : (request.contains("args") ? request["args"].dump() : std::string("{}"));
    // The request is only a reference and the task may run after this op has returned, so its
    // fields are copied into the capture.
    App::run_on_main([&app, name = request["name"].get<std::string>(), args = std::move(args),
                      caller = Caller{label_of(request), std::string(kOwnOrigin)}, reply = std::move(reply)] {
      // The inner callback holds its own copy of `reply`, because the answer may come after this
      // task has ended.
      app.invoke(name, args, caller, [reply](CommandAnswer answer) {
        if (!answer) {
          reply(TestOpError{answer.error().message});
          return;
        }
        Json result;
        result["answer"] = std::move(*answer);
        reply(succeeded(std::move(result)));
      });
    });
  });

  ops.add("window_state", [](App& app, const nlohmann::json& request, Reply reply) {
    App::run_on_main([&app, label = label_of(request), reply = std::move(reply)] {
      Json result;
      Window* window = app.window(label);
      // For a missing window the default state fills the other fields: all false, an empty title
      // and size 0 by 0.
      const WindowState state = window ? window->state() : WindowState{};
      result["exists"] = window != nullptr;
      result["visible"] = state.visible;
      result["mapped"] = state.mapped;
      result["minimized"] = state.minimized;
      result["title"] = state.title;
      result["width"] = state.width;
      result["height"] = state.height;
      reply(succeeded(std::move(result)));
    });
  });

  ops.add("wait_loaded", [](App& app, const nlohmann::json& request, Reply reply) {
    App::run_on_main([&app, label = label_of(request), reply = std::move(reply)] {
      Window* window = app.window(label);
      if (!window) {
        reply(TestOpError{"no window " + label});
        return;
      }
      window->when_loaded([reply] { reply(succeeded(Json::object())); });
    });
  });

  ops.add("close_window", [](App& app, const nlohmann::json& request, Reply reply) {
    App::run_on_main([&app, label = label_of(request), reply = std::move(reply)] {
      Window* window = app.window(label);
      if (!window) {
        reply(TestOpError{"no window " + label});
        return;
      }
      // Success means that the request was made. The window-event handler may still keep the
      // window.
      window->request_close();
      reply(succeeded(Json::object()));
    });
  });

  // Owned jointly by the observer and the two ops below, so it outlives this function.
  auto log = std::make_shared<EventLog>();
  app.set_emit_observer([log](const std::string& event, const std::string& payload) { log->add(event, payload); });
  ops.add("events", [log](App&, const nlohmann::json& request, Reply reply) {
    Json result;
    // A count and a timeout of zero make this a snapshot that does not wait for events. The return
    // value does not matter, as an unreached `since` just lists nothing.
    log->wait(count_field(request, "since", 0), 0, std::chrono::milliseconds(0), result);
    reply(succeeded(std::move(result)));
  });
  ops.add("wait_events", [log](App&, const nlohmann::json& request, Reply reply) {
    Json result;
    const auto timeout = std::chrono::milliseconds(count_field(request, "timeout_ms", 10000));
    // Blocks the calling thread, by default for up to ten seconds and for one event. On a timeout
    // the events seen so far go into the error text.
    if (!log->wait(count_field(request, "since", 0), count_field(request, "count", 1), timeout, result)) {
      reply(TestOpError{"timed out waiting for events: " + result.dump()});
      return;
    }
    reply(succeeded(std::move(result)));
  });

  ops.add("eval", [](App& app, const nlohmann::json& request, Reply reply) {
    if (!request.contains("script") || !request["script"].is_string()) {
      reply(TestOpError{"eval needs \"script\""});
      return;
    }
    App::run_on_main([&app, label = label_of(request), script = request["script"].get<std::string>(),
                      reply = std::move(reply)] {
      Window* window = app.window(label);
      if (!window) {
        reply(TestOpError{"no window " + label});
        return;
      }
      window->evaluate_script(script, [reply](ScriptResult value) {
        if (!value) {
          reply(TestOpError{value.error().message});
          return;
        }
        Json result;
        // The value arrives as JSON text and is parsed, so a number comes back as a number rather
        // than as a string holding one.
        result["value"] = Json::parse(*value, nullptr, false);
        reply(succeeded(std::move(result)));
      });
    });
  });

  ops.add("emit", [](App& app, const nlohmann::json& request, Reply reply) {
    if (!request.contains("event") || !request["event"].is_string()) {
      reply(TestOpError{"emit needs \"event\""});
      return;
    }
    app.emit(request["event"].get<std::string>(), request.contains("payload") ? request["payload"].dump() : "null");
    reply(succeeded(Json::object()));
  });

  ops.add("tray_items", [](App& app, const nlohmann::json& request, Reply reply) {
    App::run_on_main([&app, id = text_of(request, "tray"), reply = std::move(reply)] {
      Tray* tray = app.tray(id);
      if (!tray) {
        reply(TestOpError{"no tray " + id});
        return;
      }
      Json items = Json::array();
      for (const TrayMenuItem& each : tray->items()) {
        items.push_back(Json{{"id", each.id}, {"label", each.label}, {"enabled", each.enabled}});
      }
      Json result;
      result["items"] = std::move(items);
      reply(succeeded(std::move(result)));
    });
  });

  ops.add("choose_tray_item", [](App& app, const nlohmann::json& request, Reply reply) {
    App::run_on_main([&app, id = text_of(request, "tray"), item = text_of(request, "item"),
                      reply = std::move(reply)] {
      Tray* tray = app.tray(id);
      if (!tray) {
        reply(TestOpError{"no tray " + id});
        return;
      }
      if (!tray->choose(item)) {
        reply(TestOpError{"no item " + item});
        return;
      }
      reply(succeeded(Json::object()));
    });
  });

  ops.add("pid", [](App&, const nlohmann::json&, Reply reply) {
    Json result;
    result["pid"] = current_process_id();
    reply(succeeded(std::move(result)));
  });
}

}  // namespace tarn::framework

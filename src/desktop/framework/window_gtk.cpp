// The window backend on GTK 3 with a WebKitGTK web view: the application's
// pages come from the "tarn" URI scheme, page calls arrive through a script
// message handler with reply, and scripts run in the page for events.
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "desktop/framework/bridge_script.hpp"
#include "desktop/framework/platform.hpp"
#include "desktop/framework/url_origin.hpp"

namespace tarn::framework::platform {
namespace {

// The own origin's requests, answered by the application's resolver.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string own = std::string(kOwnOrigin);
  if (uri.compare(0, own.size(), own) != 0 || (uri.size() > own.size() && uri[own.size()] != '/')) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of this application");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string path = uri.size() > own.size() ? uri.substr(own.size()) : "/";
  const WebResponse answer = host.serve(path);

  // Copies the body, because WebKit may read the stream after this function has returned and
  // `answer` is gone.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appended rather than replaced, so a header name that occurs twice keeps both values.
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One registration for the process: every window shares the default context.
void register_own_scheme(WindowHost& host) {
  // The host of the first window serves the requests of all windows, so it must live as long as
  // the context can ask for pages.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kOwnScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, &host, nullptr);
  // A secure context, so the page gets the origin "tarn://localhost".
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

// One top-level GTK window holding one web view. GTK and WebKit signals reach the static handlers
// with a raw `this`, so the object must stay alive while its widgets can still emit. on_destroy
// clears both widget pointers, and the public methods that use them test them first, so calls on a
// closed window do nothing or answer at once.
class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(const WindowConfig& config, WindowHost& host) : label_(config.label), host_(host) {
    // Comes before the view is made, so that the scheme is known when the first page is loaded.
    register_own_scheme(host);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const std::string& text : host.page_scripts()) {
      // Injected at document start, so what these scripts define is there before the page's own
      // scripts run. Frames inside the page do not get them.
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    const std::string handler(kBridgeHandlerName);
    // Connected before the handler is registered, so no message can arrive without a receiver. The
    // signal's detail limits it to this handler name.
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_page_call),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);

    // Both properties can be set only at construction, which is why the view is not made with the
    // plain constructor.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "web-context",
                                         webkit_web_context_get_default(), nullptr));
    g_object_unref(content);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    set_icon(host.icon());
    // The container now owns the view, and view_ merely borrows it. Showing the view here means
    // that showing the window is enough later.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);

    // Realized while hidden, so the display server knows the window and its
    // minimum size before the first show (GTK writes its own size hints only
    // when it maps the window).
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width);
    geometry.min_height = static_cast<int>(config.min_height);
    // One limit is enough: a minimum of 400 by 0 restricts the width and leaves the height free.
    const bool has_minimum = config.min_width > 0 || config.min_height > 0;
    if (has_minimum) gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_widget_realize(window_);
    // Works on the GdkWindow, which does not exist until the widget is realized, so it must follow
    // the realize call.
    if (has_minimum) gdk_window_set_geometry_hints(gtk_widget_get_window(window_), &geometry, GDK_HINT_MIN_SIZE);

    // Connected before the load below, so that the first page also passes the policy check and its
    // load events are seen.
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

    const std::string start = config.url.find("://") == std::string::npos
                                  ? std::string(kOwnOrigin) + "/" + config.url
                                  : config.url;
    webkit_web_view_load_uri(view_, start.c_str());

    if (config.visible) {
      // Applies config.focus to this first showing only. The setting is put back afterwards, so
      // that a later show() may take the focus.
      gtk_window_set_focus_on_map(window, config.focus);
      gtk_widget_show(window_);
      gtk_window_set_focus_on_map(window, TRUE);
    }
  }

  const std::string& label() const override { return label_; }

  void show() override {
    if (window_) gtk_widget_show(window_);
  }
  void hide() override {
    if (window_) gtk_widget_hide(window_);
  }
  void unminimize() override {
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
  }
  void set_focus() override {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
  }

  WindowState state() const override {
    WindowState state;
    // A destroyed window reports the defaults: not visible, no title, size 0 by 0.
    if (!window_) return state;
    state.visible = gtk_widget_get_visible(window_);
    state.mapped = gtk_widget_get_mapped(window_);
    // Being minimized is a state of the GdkWindow; the widget itself has no such flag.
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
      state.minimized = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    state.title = title ? title : "";
    gtk_window_get_size(GTK_WINDOW(window_), &state.width, &state.height);
    return state;
  }

  void request_close() override {
    // Leads to the same "delete-event" as the close button, so on_delete asks the host before the
    // window goes.
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }

  void when_loaded(std::function<void()> done) override {
    // A window that is gone will never finish loading, so its callback also runs at once rather
    // than waiting forever.
    if (loaded_ || !view_) {
      done();
      return;
    }
    // Held until on_load_changed sees the load finish or on_destroy runs, whichever comes first.
    on_loaded_.push_back(std::move(done));
  }

  void evaluate_script(const std::string& script, std::function<void(ScriptResult)> done) override {
    if (!view_) {
      done(ScriptError{"the window is gone"});
      return;
    }
    using Done = std::function<void(ScriptResult)>;
    // The script runs asynchronously, so `done` moves to the heap and on_evaluated takes ownership
    // of it. The four nulls mean no arguments, the page's own script world, no source address and
    // no way to cancel.
    webkit_web_view_call_async_javascript_function(view_, script.c_str(), static_cast<gssize>(script.size()),
                                                   nullptr, nullptr, nullptr, nullptr, on_evaluated,
                                                   new Done(std::move(done)));
  }

 private:
  // Expects RGBA with 8 bits a channel and no padding between rows, so a row of 32 pixels takes
  // 128 bytes. Without pixels the window keeps the default icon. The constructor calls this once
  // window_ exists.
  void set_icon(const RgbaImage& icon) {
    if (icon.pixels.empty()) return;
    GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  static void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the callback that evaluate_script allocated and frees it on each way out.
    std::unique_ptr<std::function<void(ScriptResult)>> done(static_cast<std::function<void(ScriptResult)>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // No value means failure, such as an exception thrown by the script; the error's text is
    // copied before it is freed.
    if (!value) {
      std::string message = error ? error->message : "the script failed";
      if (error) g_error_free(error);
      (*done)(ScriptError{std::move(message)});
      return;
    }
    // JSON has no form for undefined, so "null" stands in for it, and also when the conversion
    // yields no text.
    std::string json = "null";
    if (!jsc_value_is_undefined(value)) {
      if (char* text = jsc_value_to_json(value, 0)) {
        json = text;
        g_free(text);
      }
    }
    g_object_unref(value);
    (*done)(ScriptResult(boost::system::in_place_value, std::move(json)));
  }

  // A call from the page: {"cmd": name, "args": JSON text}.
  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    std::string name;
    std::string args = "{}";
    bool readable = false;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      // Parsing without exceptions matters here, as none may pass through the C code that calls
      // this handler. Unreadable text gives a discarded value, which fails the object test below.
      const auto call = nlohmann::json::parse(text, nullptr, false);
      g_free(text);
      // "args" must itself be a string of JSON, as in {"cmd":"status","args":"{}"}. An object in
      // its place makes the call malformed.
      if (call.is_object() && call.contains("cmd") && call["cmd"].is_string() && call.contains("args") &&
          call["args"].is_string()) {
        name = call["cmd"].get<std::string>();
        args = call["args"].get<std::string>();
        readable = true;
      }
    }
    if (!readable) {
      webkit_script_message_reply_return_error_message(reply, "malformed call");
      return TRUE;
    }
    // The caller's label and origin come from the window and its current address, not from the
    // message, so a page cannot claim to be another. Without an address the origin is empty.
    const char* uri = self.view_ ? webkit_web_view_get_uri(self.view_) : nullptr;
    Caller caller{self.label_, origin_of(uri ? uri : "")};
    // The answer may come after this handler has returned, so the context and the reply each get
    // an extra reference. The callback below releases both, and must therefore run exactly once.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    self.host_.page_call(self, std::move(caller), std::move(name), std::move(args),
                         [reply, context](CommandAnswer answer) {
                           if (answer) {
                             // The answer goes back to the page as a string, not as a parsed
                             // object.
                             JSCValue* text = jsc_value_new_string(context, answer->c_str());
                             webkit_script_message_reply_return_value(reply, text);
                             g_object_unref(text);
                           } else {
                             webkit_script_message_reply_return_error_message(reply, answer.error().message.c_str());
                           }
                           webkit_script_message_reply_unref(reply);
                           g_object_unref(context);
                         });
    return TRUE;
  }

  // The window shows the application's own pages only: a navigation or a new
  // window to any other address is turned down.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // Responses keep WebKit's default handling. They are also not navigation decisions, so the
    // cast below would not fit them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // The closing slash is part of the test, so a longer host name that merely begins with
    // "localhost" does not match.
    const std::string own_prefix = std::string(kOwnOrigin) + "/";
    if (uri && std::string_view(uri).starts_with(own_prefix)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    // A new load makes the window unloaded again, so when_loaded then waits for the new page.
    // WebKit reports a finish after a failed load too, so waiting callbacks run in that case as
    // well.
    if (event == WEBKIT_LOAD_STARTED) self.loaded_ = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    self.loaded_ = true;
    // The list is taken out before any callback runs, since a callback may call when_loaded again.
    // With loaded_ already set, such a call runs at once instead of changing the list being
    // walked.
    auto waiting = std::move(self.on_loaded_);
    self.on_loaded_.clear();
    for (auto& done : waiting) done();
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    // The event starts with prevent_close false. Unless the host sets it, FALSE is returned and
    // GTK goes on to destroy the window; TRUE stops that.
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    self.host_.window_event(self, event);
    return event.prevent_close ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    // Cleared first, so that callbacks and the host's handler find the window gone instead of
    // using widgets that are being taken down.
    self.window_ = nullptr;
    self.view_ = nullptr;
    auto waiting = std::move(self.on_loaded_);
    self.on_loaded_.clear();
    // Waiting callbacks are released although the page may not have loaded, so no caller is left
    // hanging.
    for (auto& done : waiting) done();
    WindowEvent event{WindowEvent::Kind::Destroyed};
    // Sent last: nothing after it touches the object.
    self.host_.window_event(self, event);
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    WindowEvent event{WindowEvent::Kind::Focused};
    self.host_.window_event(self, event);
    // FALSE lets GTK carry on with its own focus handling.
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<GtkWebWindow*>(data);
    WindowEvent event{WindowEvent::Kind::Unfocused};
    self.host_.window_event(self, event);
    return FALSE;
  }

  std::string label_;
  WindowHost& host_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  // True from the end of a load until the next one starts.
  bool loaded_ = false;
  std::vector<std::function<void()>> on_loaded_;
};

}  // namespace

// Creation reports no error of its own here. The window keeps a reference to `host`, which must
// outlive it.
Result<std::unique_ptr<Window>, PlatformError> create_window(const WindowConfig& config, WindowHost& host) {
  return std::unique_ptr<Window>(std::make_unique<GtkWebWindow>(config, host));
}

}  // namespace tarn::framework::platform

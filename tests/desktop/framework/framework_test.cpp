// The framework's portable parts: origins, versions, managed state, the
// context and the way a call finds its answer.
#include <gtest/gtest.h>

#include "desktop/framework/app.hpp"
#include "desktop/framework/bridge_script.hpp"
#include "desktop/framework/context.hpp"
#include "desktop/framework/state_registry.hpp"
#include "desktop/framework/url_origin.hpp"

namespace tarn::framework {
namespace {

TEST(Framework, OriginOfAnAddress) {
  // The origin ends at the first "/" or "#" after the host and port, so the port is kept. An
  // address without "://", such as about:blank, comes back whole, and an empty one stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"tarn://localhost/index.html?x=1#y", "tarn://localhost"},
      {"tarn://localhost", "tarn://localhost"},
      {"https://example.com:8443/a/b", "https://example.com:8443"},
      {"http://192.168.1.20:53340#pair=1", "http://192.168.1.20:53340"},
      {"about:blank", "about:blank"},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(Framework, ManagedStateIsOneValuePerType) {
  StateRegistry registry;
  // Asking for a type that was never stored gives a null pointer, not a default value.
  EXPECT_EQ(registry.try_state<int>(), nullptr);
  EXPECT_TRUE(registry.manage<int>(7));
  // A second value of the same type is refused and the first is kept, which is why 7 is still read
  // below.
  EXPECT_FALSE(registry.manage<int>(8));
  ASSERT_NE(registry.try_state<int>(), nullptr);
  EXPECT_EQ(*registry.try_state<int>(), 7);
  // Move-only values are kept too.
  EXPECT_TRUE(registry.manage(std::make_unique<std::string>("kept")));
  // One dereference is for the pointer to the stored value, the other for the unique_ptr that is
  // the value.
  EXPECT_EQ(**registry.try_state<std::unique_ptr<std::string>>(), "kept");
}

TEST(Framework, ContextPutsTheBridgeFirstAndChecksWhatMustHold) {
  AppConfig config;
  config.package.version = "0.1.1";
  // One RGBA pixel takes four bytes, so this buffer is exactly the right size for 1 x 1.
  RgbaImage icon{1, 1, {1, 2, 3, 4}};
  // The updater entry has an empty script and adds nothing, which leaves two page scripts: the
  // bridge and the opener's.
  auto context = make_context(config, icon, nullptr, nullptr, {{"updater", ""}, {"opener", "/* opener */"}});
  ASSERT_TRUE(context);
  ASSERT_EQ(context->page_scripts.size(), 2u);
  EXPECT_EQ(context->page_scripts[0], bridge_script());
  EXPECT_EQ(context->page_scripts[1], "/* opener */");
  EXPECT_EQ(context->package_version.to_string(), "0.1.1");
  // Until the window files plug in, every path gets the one-line page.
  EXPECT_EQ(context->files("/anything").mime, "text/html");
  // An empty optional means the call may go on. No gate was passed in, and the call is still let
  // through.
  EXPECT_FALSE(context->gate(Caller{"main", "tarn://localhost"}, "status").has_value());

  config.package.version = "one";
  EXPECT_EQ(make_context(config, icon, nullptr, nullptr, {}).error().message, "package version \"one\" is not a version");
  // The version is made valid again so that only the icon can cause the next refusal: three bytes
  // are left where 1 x 1 needs four.
  config.package.version = "0.1.1";
  icon.pixels.pop_back();
  EXPECT_FALSE(make_context(config, icon, nullptr, nullptr, {}));
}

TEST(Framework, EventDeliveryPassesNameAndPayloadAsStrings) {
  // The payload is already JSON text and is escaped once more as a string literal, so the page
  // receives a string it still has to parse. The test before && makes the script do nothing on a
  // page that has no delivery function.
  EXPECT_EQ(event_delivery_script("pairing", R"({"kind":"idle"})"),
            R"(window.__TARN_DELIVER__ && window.__TARN_DELIVER__("pairing", "{\"kind\":\"idle\"}");)");
  // Nothing in a payload can end the string early.
  EXPECT_EQ(event_delivery_script("e\"v", "\"</script>\\\n"),
            R"(window.__TARN_DELIVER__ && window.__TARN_DELIVER__("e\"v", "\"</script>\\\n");)");
}

// What a page call comes to, before any window exists.
TEST(Framework, ACallIsCheckedThenAnsweredByTheFrameworkOrTheHandler) {
  AppConfig config;
  config.package.version = "0.1.1";
  // Returns the refusal text, or nothing to let the call pass. It refuses by origin and also by
  // one command name, so both reasons are covered.
  auto gate = [](const Caller& caller, std::string_view command) -> std::optional<std::string> {
    if (caller.origin != "tarn://localhost" || command == "plugin:window|set_title") {
      return "Command " + std::string(command) + " not allowed by ACL";
    }
    return std::nullopt;
  };
  auto context = make_context(config, {}, nullptr, gate, {});
  ASSERT_TRUE(context);
  std::vector<std::string> handled;
  // The context is moved into the app and must not be used afterwards.
  App app(std::move(*context),
          [&](App&, const std::string& name, const std::string& args, const Caller&) -> CommandOutcome {
            // Recorded before any answer is chosen, so failing and unknown commands are listed
            // too.
            handled.push_back(name + " " + args);
            // The keys are deliberately out of alphabetical order: the page must get the text as
            // written, not parsed and sorted again.
            if (name == "status") return json_answer(R"({"b":1,"a":2})");
            if (name == "fails") return CommandAnswer(CommandError{"it failed"});
            return CommandAnswer(command_not_found(name));
          },
          nullptr);

  struct Case {
    const char* name;
    const char* args;
    const char* origin;
    std::string expected;  // "=" answer or "!" error
  };
  // The gate comes first, so a refused command gets the ACL message whether or not it exists. The
  // event commands are answered by the framework, which also checks their arguments, and never
  // show up in the handled list.
  const Case cases[] = {
      {"status", "{}", "tarn://localhost", R"(={"b":1,"a":2})"},
      {"fails", "{}", "tarn://localhost", "!it failed"},
      {"nope", "{}", "tarn://localhost", "!Command nope not found"},
      {"status", "{}", "https://evil.example", "!Command status not allowed by ACL"},
      {"plugin:window|set_title", "{}", "tarn://localhost", "!Command plugin:window|set_title not allowed by ACL"},
      {"plugin:event|listen", R"({"event":"pairing"})", "tarn://localhost", "=null"},
      {"plugin:event|unlisten", R"({"event":"pairing","id":1})", "tarn://localhost", "=null"},
      {"plugin:event|listen", "{}", "tarn://localhost",
       "!invalid args for command plugin:event|listen: missing event name"},
  };
  for (const Case& each : cases) {
    std::optional<CommandAnswer> got;
    // The callback has to run before invoke returns, because the result is checked right after it
    // and no event loop is running.
    app.invoke(each.name, each.args, Caller{"main", each.origin}, [&](CommandAnswer answer) { got = answer; });
    ASSERT_TRUE(got.has_value()) << each.name;
    // The first dereference opens the optional, the second the answer inside it. The "=" or "!" in
    // front keeps an answer from passing for an error with the same text.
    EXPECT_EQ(*got ? "=" + **got : "!" + got->error().message, each.expected) << each.name << " " << each.origin;
  }
  // Only calls that passed the gate and are not the framework's own reach the handler.
  EXPECT_EQ(handled, (std::vector<std::string>{"status {}", "fails {}", "nope {}"}));
}

}  // namespace
}  // namespace tarn::framework

/*
 * Pins the desktop app's built-in configuration and the rule that decides from it whether updates
 * are live. Two tests read tarn_config() and compare its product data, its window and its updater
 * block with literal values, so a deliberate change to one of these has to be made here as well.
 * The third leaves tarn_config() aside: it puts hand-made plugin blocks into an otherwise default
 * AppConfig and asks updates_live about each.
 */
#include "desktop/app/config.hpp"

#include <gtest/gtest.h>

namespace tarn::desktop {
namespace {

TEST(Config, TheWindowAndIdentityAreTarns) {
  const auto config = tarn_config();
  EXPECT_EQ(config.product_name, "Tarn");
  EXPECT_EQ(config.version, "0.1.1");
  EXPECT_EQ(config.package.version, "0.1.1");
  EXPECT_EQ(config.identifier, "ai.brostavend.tarn.desktop");
  EXPECT_EQ(config.package.description.size(), 73u);
  // An ASSERT, because the next line takes the first window and must not run on an empty list.
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tarn");
  EXPECT_EQ(main.width, 460.0);
  EXPECT_EQ(main.height, 700.0);
  EXPECT_EQ(main.min_width, 380.0);
  EXPECT_EQ(main.min_height, 520.0);
  // The window starts hidden and without focus, so it appears only once code shows it.
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.focus);
  EXPECT_EQ(config.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'");
  EXPECT_EQ(config.content_security_policy.size(), 93u);
}

TEST(Config, TheUpdaterBlockNamesThePlaceholderHost) {
  const auto config = tarn_config();
  const auto& updater = config.plugins["updater"];
  // Compares the serialised text, so the names in double braces must still be there unexpanded.
  EXPECT_EQ(updater["endpoints"].dump(),
            R"(["https://updates.tarn.invalid/updates/{{target}}/{{arch}}/{{current_version}}"])");
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(updater["windows"].dump(), R"({"installMode":"passive"})");
  EXPECT_EQ(config.plugins.size(), 1u);
  // This build asks no release feed.
  EXPECT_FALSE(updates_live(config));
}

// The table fixes the rule: one text entry without the placeholder host is enough, wherever it
// stands in the list. The host is searched for anywhere in the entry and with case respected, so a
// longer host that contains it is still not live, while the same host in capitals is. Missing or
// wrongly typed parts give false and do not throw.
TEST(Config, UpdatesAreLiveAtTheFirstEndpointOffThePlaceholderHost) {
  using Json = nlohmann::ordered_json;
  const std::string placeholder = "https://updates.tarn.invalid/updates/{{target}}";
  const std::string real = "https://releases.example.com/updates/{{target}}";
  struct Case {
    const char* name;
    Json plugins;
    bool live;
  };
  // The library reads a braced list of pairs that start with a string as an object. The endpoint
  // lists are written with Json::array so that they are arrays whatever they hold.
  const Case cases[] = {
      {"no updater block", Json::object(), false},
      {"updater not an object", Json{{"updater", 3}}, false},
      {"no endpoints", Json{{"updater", Json::object()}}, false},
      {"endpoints not a list", Json{{"updater", {{"endpoints", real}}}}, false},
      {"empty list", Json{{"updater", {{"endpoints", Json::array()}}}}, false},
      {"only non-text entries", Json{{"updater", {{"endpoints", Json::array({1, nullptr, Json::object()})}}}}, false},
      {"only the placeholder", Json{{"updater", {{"endpoints", Json::array({placeholder})}}}}, false},
      {"placeholder inside a longer host",
       Json{{"updater", {{"endpoints", Json::array({"https://a.updates.tarn.invalid.example.com/x"})}}}}, false},
      {"one real endpoint", Json{{"updater", {{"endpoints", Json::array({real})}}}}, true},
      {"placeholder then real", Json{{"updater", {{"endpoints", Json::array({placeholder, real})}}}}, true},
      {"non-text then real", Json{{"updater", {{"endpoints", Json::array({7, real})}}}}, true},
      {"case differs from the placeholder",
       Json{{"updater", {{"endpoints", Json::array({"https://UPDATES.TARN.INVALID/x"})}}}}, true},
  };
  for (const Case& each : cases) {
    framework::AppConfig config;
    config.plugins = each.plugins;
    EXPECT_EQ(updates_live(config), each.live) << each.name;
  }
}

}  // namespace
}  // namespace tarn::desktop

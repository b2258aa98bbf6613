/*
 * Checks how the updater's JSON block becomes settings. The first test feeds blocks, malformed
 * ones included, to the parser alone; the second builds the full settings with a version and
 * checks platform, limits and the filled endpoint. Its expectations for feed and key follow the
 * build's overrides, so it holds with or without them.
 */
#include "desktop/app/update/update_settings.hpp"

#include "desktop/app/update/build_overrides.hpp"

#include <gtest/gtest.h>

namespace tarn::desktop::update {
namespace {

TEST(UpdaterSettings, ReadsTheUpdaterBlock) {
  struct Case {
    const char* block;
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string install_mode;
  };
  // Entries that are not strings drop out of the endpoints, so 7 and null vanish and two remain. A
  // value of the wrong type counts as absent: the key becomes empty and the mode falls back to
  // passive, as it does when the block is not an object.
  const Case cases[] = {
      {R"({"endpoints":["https://a/{{target}}",7,null,"https://b"],"pubkey":"cHVi","windows":{"installMode":"quiet"}})",
       {"https://a/{{target}}", "https://b"}, "cHVi", "quiet"},
      {R"({"endpoints":[],"pubkey":"k"})", {}, "k", "passive"},
      {R"({"endpoints":"https://a","pubkey":5,"windows":{"installMode":1}})", {}, "", "passive"},
      {"[]", {}, "", "passive"},
  };
  for (const Case& c : cases) {
    const UpdaterConfig config = updater_config_from_json(*json::parse(c.block));
    EXPECT_EQ(config.endpoints, c.endpoints) << c.block;
    EXPECT_EQ(config.pubkey, c.pubkey) << c.block;
    EXPECT_EQ(config.install_mode, c.install_mode) << c.block;
  }
}

TEST(UpdaterSettings, TheRunningPlatformAsksForThisBuild) {
  const UpdateSettings settings = update_settings(*json::parse(R"({"endpoints":["https://u"],"pubkey":"k"})"), true, "0.1.1");
  EXPECT_TRUE(settings.live);
  EXPECT_EQ(settings.platform.target, "linux");
  EXPECT_EQ(settings.platform.arch, "x86_64");
  EXPECT_EQ(settings.platform.current_version, "0.1.1");
  EXPECT_TRUE(settings.platform.system_roots);
  EXPECT_EQ(settings.platform.package_limits.max_body, 512ull * 1024 * 1024);
  // The build's own feed and key, when it names them, replace the configured ones.
  const auto endpoint = update_endpoint_override();
  EXPECT_EQ(settings.config.endpoints, std::vector<std::string>{endpoint ? std::string(*endpoint) : "https://u"});
  EXPECT_EQ(settings.config.pubkey, std::string(update_pubkey_override().value_or("k")));
  EXPECT_EQ(fill_endpoint("https://h/updates/{{target}}/{{arch}}/{{current_version}}", settings.platform.target,
                          settings.platform.arch, settings.platform.current_version),
            "https://h/updates/linux/x86_64/0.1.1");
}

}  // namespace
}  // namespace tarn::desktop::update

/*
 * Checks how the app chooses its data folder and the folder it serves its web files from. Both
 * choices take the environment as a function, so the tests pass a map in its place and leave the
 * process's own variables alone. The data folder follows from the variables alone, without a look
 * at the disk. The web folder takes two steps: web_directory_candidates lists the places in order,
 * and first_with_index picks the first that has an index.html, for which the test builds real
 * folders.
 */
#include "desktop/app/directories.hpp"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"

namespace tarn::desktop {
namespace {

using Variables = std::map<std::string, std::string>;

// The map is moved into the closure, so the result stays valid after the argument is gone. A
// missing name gives nullopt and an empty value gives an empty string; the rules below depend on
// that difference.
Environment environment_of(Variables variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// TARN_DATA_DIR wins whenever it is set, even to nothing, then LOCALAPPDATA with Tarn appended,
// then the fixed relative name. An empty LOCALAPPDATA still counts as set: joining an empty path
// with Tarn adds no separator and gives the relative path Tarn.
TEST(Directories, DataDirectoryRules) {
  struct Case {
    const char* name;
    Variables variables;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"TARN_DATA_DIR as it is", {{"TARN_DATA_DIR", "/srv/tarn"}, {"LOCALAPPDATA", "/home/a/local"}}, "/srv/tarn"},
      {"TARN_DATA_DIR empty: the current folder", {{"TARN_DATA_DIR", ""}, {"LOCALAPPDATA", "/x"}}, ""},
      {"TARN_DATA_DIR unchecked", {{"TARN_DATA_DIR", "not/there/../x"}}, "not/there/../x"},
      {"LOCALAPPDATA joined with Tarn", {{"LOCALAPPDATA", "/home/a/local"}}, "/home/a/local/Tarn"},
      {"LOCALAPPDATA empty: the relative Tarn", {{"LOCALAPPDATA", ""}}, "Tarn"},
      {"neither: tarn-data", {}, "tarn-data"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(data_directory(environment_of(each.variables)), each.expected) << each.name;
  }
  // The store file and the cache root sit in it.
  EXPECT_EQ(data_directory(environment_of({{"TARN_DATA_DIR", ""}})) / "devices.json", "devices.json");
}

TEST(Directories, WebDirectoryIsTheFirstCandidateWithAnIndex) {
  testing::TempDirectory scratch("tarn-web-dirs-");
  const auto make = [&](const std::string& name, bool with_index) {
    const auto dir = scratch.path() / name;
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything looks for it.
    if (with_index) std::ofstream(dir / "index.html") << "<p>web</p>";
    return dir;
  };
  const auto configured = make("configured", true);
  const auto configured_empty = make("configured-empty", false);
  // The resource folder has no index of its own, only its web subfolder does, so a match proves
  // that web was appended.
  const auto resources = make("resources", false);
  make("resources/web", true);
  const auto resources_without_web = make("bare-resources", false);
  const auto built = make("built", true);
  const auto built_empty = make("built-empty", false);
  // A link to an index counts.
  const auto linked = make("linked", false);
  std::filesystem::create_symlink(configured / "index.html", linked / "index.html");

  struct Case {
    const char* name;
    Variables variables;
    std::optional<std::filesystem::path> resource_dir;
    std::filesystem::path build_dir;
    // Empty when no candidate has an index.
    std::optional<std::filesystem::path> expected;
  };
  // Folders that should lose are given next to ones that should win, so a wrong order shows up as
  // a wrong path. The case with an empty TARN_WEB_DIR relies on the tests being run from a folder
  // without an index.html.
  const Case cases[] = {
      {"TARN_WEB_DIR with an index wins", {{"TARN_WEB_DIR", configured.string()}}, resources, built, configured},
      {"TARN_WEB_DIR without one is passed over",
       {{"TARN_WEB_DIR", configured_empty.string()}}, resources, built, resources / "web"},
      {"TARN_WEB_DIR empty is a candidate too (the current folder, no index)",
       {{"TARN_WEB_DIR", ""}}, resources, built, resources / "web"},
      {"the resource folder's web", {}, resources, built, resources / "web"},
      {"no resource folder: the build's output", {}, std::nullopt, built, built},
      {"a resource folder without web: the build's output", {}, resources_without_web, built, built},
      {"a linked index counts", {{"TARN_WEB_DIR", linked.string()}}, std::nullopt, built_empty, linked},
      {"nothing has an index", {{"TARN_WEB_DIR", configured_empty.string()}}, resources_without_web, built_empty,
       std::nullopt},
  };
  for (const Case& each : cases) {
    const auto candidates = web_directory_candidates(environment_of(each.variables), each.resource_dir, each.build_dir);
    EXPECT_EQ(first_with_index(candidates), each.expected) << each.name;
  }

  // The order of the candidates themselves.
  EXPECT_EQ(web_directory_candidates(environment_of({{"TARN_WEB_DIR", "/w"}}), std::filesystem::path("/r"), "/b"),
            (std::vector<std::filesystem::path>{"/w", "/r/web", "/b"}));
}

}  // namespace
}  // namespace tarn::desktop

/*
 * Checks the page files embedded in the program, from the compressed table to the response for a
 * request path. Most tests share one store built from window_files() and compare what it returns
 * with the source files in TARN_PAGE_DIR. Separate tests cover the steps of serving: turning a
 * path into a key, decompressing the file and adding script hashes to the policy. A store filled
 * with damaged streams covers the failures. The last tests run the CMake step that writes the
 * table, in a temporary folder, and search its output as text.
 */
#include "desktop/framework/embedded_assets.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "desktop/window_files.hpp"
#include "support/temp_directory.hpp"

namespace tarn::framework {
namespace {

// script-src stands last, so adding a source to that directive gives the same text as adding it at
// the end of the policy. The page header test builds its expected value that way and would need
// changing if the directives were reordered.
constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'";

// Binary mode keeps CR LF pairs as they are, which the hash and body comparisons need. A missing
// file reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// generator run reads them.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The name must come without a leading slash: joining a path with "/app.js" would replace the
// folder instead of adding to it. Callers that hold a key drop its first character for this
// reason.
std::string page_file(std::string_view name) {
  return read_file(std::filesystem::path(TARN_PAGE_DIR) / name);
}

// The policy's hash-source form of these exact bytes, worked out with OpenSSL.
std::string hash_source_of(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr), 1);
  // Base64 turns each 3 bytes into 4 characters, and the extra byte is for the terminating NUL.
  // For the largest digest, 64 bytes, that makes 4 * 22 + 1 = 89; SHA-256 fills 44 characters of
  // it.
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  // The returned length leaves out the NUL, so the closing quote follows the last base64 character
  // directly.
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), written) + "'";
}

// A script's hash source: over its text with every CR LF turned to LF.
std::string script_hash_source(std::string text) {
  // Erasing one character at the match removes the CR and keeps the LF. A CR with no LF after it
  // stays.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return hash_source_of(text);
}

const EmbeddedAssets& assets() {
  // Built on first use and then shared by the tests as const, so no test can change what another
  // one sees.
  static const EmbeddedAssets store(desktop::window_files());
  return store;
}

TEST(EmbeddedAssets, EveryPageFileRoundTripsAsOneBrotliStreamWithA22BitWindow) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TARN_PAGE_DIR))
    names.push_back("/" + entry.path().filename().string());
  // Directory iteration has no set order, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());

  std::vector<std::string> keys;
  for (const auto& [key, compressed] : assets().list_files()) {
    keys.emplace_back(key);
    // Stops the test here, since the first byte is read next.
    ASSERT_FALSE(compressed.empty());
    // The stream header's first bits: 1, then 5 (22 = 17 + 5) in three bits.
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]) & 0x0F, 0x0B) << key;
    // Keys start with "/", which page_file must not be given.
    EXPECT_LT(compressed.size(), page_file(key.substr(1)).size()) << key;
    EXPECT_EQ(assets().get_file(key), page_file(key.substr(1))) << key;
  }
  std::sort(keys.begin(), keys.end());
  // The table must match the folder, and the folder must match the fixed list below, so adding a
  // page file means extending that list.
  EXPECT_EQ(keys, names);
  EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/index.html", "/style.css"}));
  EXPECT_EQ(assets().get_file("/missing.js"), std::nullopt);
}

TEST(EmbeddedAssets, SharedHashIsTheServedScriptsDigestAndPagesAddNone) {
  const std::string script = *assets().get_file("/app.js");
  const auto sources = assets().hash_sources_for("/index.html");
  // Has to stop the test on a wrong count, because the first source is read below.
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].kind, CspHashKind::Script);
  EXPECT_EQ(sources[0].source, script_hash_source(script));
  // 8 characters for the opening quote and "sha256-", 44 of base64 for 32 bytes, and the closing
  // quote make 53.
  EXPECT_EQ(sources[0].source.size(), 53u);
  // A file without a page entry gets the shared list alone.
  EXPECT_EQ(assets().hash_sources_for("/style.css").size(), 1u);
}

TEST(EmbeddedAssets, ServesByThePathRules) {
  const std::string index = page_file("index.html");
  const std::string script = page_file("app.js");
  const std::string style = page_file("style.css");
  struct Case {
    std::string_view path;
    const std::string& body;
    std::string_view mime;
  };
  // The query and fragment are cut before escapes are decoded. "/app.js%3Fv=2" therefore keeps its
  // "?" and names a file that does not exist, while "/app.js?v=2" finds the script. A path that
  // matches no file gets the start page with status 200, not a 404.
  const Case cases[] = {
      {"", index, "text/html"},
      {"/", index, "text/html"},
      {"index.html", index, "text/html"},
      {"/index.html", index, "text/html"},
      {"/index", index, "text/html"},
      {"/index.html/", index, "text/html"},
      {"/app.js", script, "text/javascript"},
      {"/app.js?v=2", script, "text/javascript"},
      {"/app.js#top", script, "text/javascript"},
      {"/app.js#a?b", script, "text/javascript"},
      {"/app%2Ejs", script, "text/javascript"},
      {"/%61pp.js", script, "text/javascript"},
      {"/style.css", style, "text/css"},
      {"/style.css/", style, "text/css"},
      // Exact case; an escaped "?" is part of the name; one trailing "/" only.
      {"/App.js", index, "text/html"},
      {"/STYLE.CSS", index, "text/html"},
      {"/app.js%3Fv=2", index, "text/html"},
      {"/style.css//", index, "text/html"},
      {"/nothing/here", index, "text/html"},
      {"/../app.js", index, "text/html"},
      {"/%", index, "text/html"},
  };
  for (const Case& c : cases) {
    const AssetResponse response = serve_window_file(assets(), kPolicy, c.path);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.mime, c.mime) << c.path;
    // Compared inside EXPECT_TRUE, so a mismatch prints the path and not two whole files.
    EXPECT_TRUE(response.body == c.body) << c.path;
  }
}

TEST(EmbeddedAssets, RequestPathsBecomeKeys) {
  // A malformed escape such as "%zz" or "%4" stays as written. Decoded dots are not resolved:
  // "/%2e%2E" becomes the plain key "/..", which is only looked up by name.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},       {"/", "/index.html"},      {"?x", "/index.html"},
      {"/a/b/", "/a/b"},         {"a", "/a"},               {"/%2E", "/."},
      {"/%2e%2E", "/.."},        {"/%zz", "/%zz"},          {"/%4", "/%4"},
      {"/a%20b", "/a b"},        {"/a%2Fb", "/a/b"},        {"/x#%3F", "/x"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(window_file_key(path), key) << path;
}

TEST(EmbeddedAssets, OnlyPagesCarryThePolicyWithTheScriptHash) {
  // The hash is computed from the page folder, not taken from the store, so a stale embedded hash
  // would show up here.
  const std::string expected = std::string(kPolicy) + " " + script_hash_source(page_file("app.js"));
  const AssetResponse page = serve_window_file(assets(), kPolicy, "/");
  ASSERT_EQ(page.headers.size(), 1u);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(page.headers[0].second, expected);
  EXPECT_EQ(page.headers[0].second.find("nonce"), std::string::npos);

  for (std::string_view path : {"/app.js", "/style.css"})
    EXPECT_TRUE(serve_window_file(assets(), kPolicy, path).headers.empty()) << path;
}

TEST(EmbeddedAssets, ComposesPolicies) {
  // The quotes are part of the source, as the policy syntax requires, and are copied into the
  // policy unchanged.
  const CspHashSource script{CspHashKind::Script, "'sha256-AAA='"};
  const CspHashSource script2{CspHashKind::Script, "'sha256-BBB='"};
  const CspHashSource style{CspHashKind::Style, "'sha256-CCC='"};
  struct Case {
    std::string_view name;
    std::string_view policy;
    std::vector<CspHashSource> sources;
    std::string_view expected;
  };
  // The first case stays identical only because kPolicy is already tidy; the last one shows that
  // spacing is normalised even when there are no sources to add.
  const Case cases[] = {
      {"no sources leave the policy as it is", kPolicy, {}, kPolicy},
      {"script sources follow 'self' in order", "script-src 'self'", {script, script2},
       "script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"a missing directive is created with 'self'", "default-src 'self'", {script},
       "default-src 'self'; script-src 'self' 'sha256-AAA='"},
      {"'self' is added when the directive lacks it", "script-src https://x.test", {script},
       "script-src https://x.test 'self' 'sha256-AAA='"},
      {"style sources go to style-src", kPolicy, {style},
       "default-src 'self'; style-src 'self' 'unsafe-inline' 'sha256-CCC='; img-src 'self' data:; script-src 'self'"},
      {"spacing and empty directives are tidied", "  default-src  'self' ;; script-src 'self';", {},
       "default-src 'self'; script-src 'self'"},
  };
  for (const Case& c : cases) EXPECT_EQ(compose_csp(c.policy, c.sources), c.expected) << c.name;
}

TEST(EmbeddedAssets, ABrokenStreamIsAServerErrorNotAPartialFile) {
  // Any valid stream will do as a base. Half of it ends too early, and one byte more leaves data
  // after a complete stream.
  const std::string good = std::string(assets().list_files()[0].second);
  const std::string cut = good.substr(0, good.size() / 2);
  const std::string trailing = good + "x";
  const EmbeddedFile files[] = {{"/index.html", cut}, {"/a.js", trailing}, {"/b.css", "not brotli at all"}};
  const EmbeddedAssets broken(EmbeddedAssetTable{files, {}, {}});
  for (std::string_view key : {"/index.html", "/a.js", "/b.css"}) {
    EXPECT_EQ(broken.get_file(key), std::nullopt) << key;
    // A file that is found but cannot be decompressed does not fall back to the start page as an
    // unknown path does, and this holds for the start page itself.
    EXPECT_EQ(serve_window_file(broken, kPolicy, key).status, 500) << key;
  }
}

// The build step itself, run on a folder of its own: the hash is taken over
// the script's LF form, and a folder without a start page is refused.
class WindowFileGenerator : public ::testing::Test {
 protected:
  // Takes the file names joined by "|" and returns the status from std::system, where 0 means
  // success. The step's own output is discarded, so a failure shows only as a nonzero status.
  int generate(std::string_view files) {
    const std::string command = std::string("'") + TARN_CMAKE_COMMAND + "' -DBROTLI='" + TARN_BROTLI +
                                "' -DDIRECTORY='" + folder_.path().string() + "' -DFILES='" + std::string(files) +
                                "' -DWORK='" + (folder_.path() / "work").string() + "' -DOUTPUT='" +
                                output_.string() + "' -P '" + TARN_EMBED_SCRIPT + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  }

  testing::TempDirectory folder_{"tarn-window-files-"};
  // Must stay declared after folder_, since members are initialised in order and this one uses its
  // path.
  std::filesystem::path output_ = folder_.path() / "table.cpp";
};

TEST_F(WindowFileGenerator, HashesTheScriptWithCrLfTurnedToLf) {
  // The last line has no line ending, so the expected LF text must not have one either.
  const std::string script = "call(1);\r\ncall(2);\r\nlast();";
  write_file(folder_.path() / "index.html", "<p>x</p>\n");
  write_file(folder_.path() / "app.js", script);
  ASSERT_EQ(generate("app.js|index.html"), 0);

  const std::string table = read_file(output_);
  const std::string lf_hash = script_hash_source("call(1);\ncall(2);\nlast();");
  EXPECT_NE(table.find("{CspHashKind::Script, \"" + lf_hash + "\"}"), std::string::npos) << table;
  // The hash over the raw CR LF bytes must not appear: browsers normalise line endings while
  // parsing HTML, and the table has to hold the LF form alone.
  EXPECT_EQ(table.find(hash_source_of(script)), std::string::npos);
  EXPECT_NE(table.find("{\"/index.html\", {}}"), std::string::npos);
  EXPECT_NE(table.find("{\"/app.js\", {kFile0, "), std::string::npos);
}

TEST_F(WindowFileGenerator, RefusesAFolderWithoutAStartPage) {
  write_file(folder_.path() / "app.js", "x();");
  EXPECT_NE(generate("app.js"), 0);
  // A refused run must leave no table behind that a later compile could pick up.
  EXPECT_FALSE(std::filesystem::exists(output_));
}

}  // namespace
}  // namespace tarn::framework

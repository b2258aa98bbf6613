// The window's page on the built program: shown from the tray, its text read
// back (the address devices use, the League client's state), then a pairing
// started from the tray and the screen kept as a picture whose QR code reads
// back as the pairing URL.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop/support/tarn_process.hpp"

// Only a build with the test hooks has the control socket.
#ifndef TARN_NO_TEST_HOOKS

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The body of an async function in the page: waits (up to 30 s) until
// `condition` holds, then returns `value`.
std::string page_wait(const std::string& condition, const std::string& value) {
  return "const until = Date.now() + 30000;"
         "while (!(" + condition + ") && Date.now() < until) await new Promise((r) => setTimeout(r, 25));"
         "return " + value + ";";
}

TEST(WindowPageProcess, ShowsTheAddressTheLeagueStateAndThePairingCode) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  options.paired_devices = 1;  // shown by the tray, not by the first start
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  const std::string output = tarn.process().output();
  const auto url_at = output.find("Tarn is serving url=");
  ASSERT_NE(url_at, std::string::npos);
  const std::string url = output.substr(url_at + 20, output.find('\n', url_at) - url_at - 20);

  tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "open"}});
  ASSERT_TRUE(tarn.wait_mapped(true, 30s));
  tarn.control_ok({{"op", "wait_loaded"}});
  auto eval = [&](const std::string& script) { return tarn.control_ok({{"op", "eval"}, {"script", script}})["value"]; };

  // The first status answer fills the page.
  const auto text = eval(page_wait("document.getElementById('url').textContent !== '…'", "document.body.innerText"));
  ASSERT_TRUE(text.is_string());
  const std::string page = text.get<std::string>();
  EXPECT_NE(page.find(url), std::string::npos) << page;
  EXPECT_NE(page.find("League: not running"), std::string::npos) << page;
  EXPECT_NE(page.find("Tarn"), std::string::npos) << page;

  // The tray's "Pair a device": the page answers "pair-requested" as its own
  // pair button, with start_pairing, and shows the code and its QR code.
  tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "pair"}});
  const auto code = eval(page_wait("document.querySelector('#qr svg') && document.getElementById('code').textContent",
                                   "document.getElementById('code').textContent"));
  ASSERT_TRUE(code.is_string());
  EXPECT_EQ(code.get<std::string>().size(), 6u) << code;
  const auto status =
      Json::parse(tarn.control_ok({{"op", "invoke"}, {"name", "status"}})["answer"].get<std::string>());
  EXPECT_EQ(status["pairing"]["kind"], "waiting");

  // The screen as a person sees it, kept beside the build's other outputs.
  const std::filesystem::path artefacts = TARN_TEST_ARTEFACT_DIR;
  std::filesystem::create_directories(artefacts);
  const std::filesystem::path picture = artefacts / "desktop-window-pairing.png";
  std::filesystem::remove(picture);
  // The page draws its frames a little after its document changes: the
  // screen is taken again until the code reads back or 30 s have passed.
  eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
  std::string decoded;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (decoded.empty() && std::chrono::steady_clock::now() < until) {
    display.tool({"import", "-window", "root", picture.string()});
    ASSERT_TRUE(std::filesystem::exists(picture));
    decoded = run_tool({"zbarimg", "--nodbus", "--raw", "-q", picture.string()}, own_environment());
    decoded.erase(decoded.find_last_not_of('\n') + 1);
  }
  EXPECT_EQ(decoded, url + "/#pair=" + code.get<std::string>());
}

}  // namespace
}  // namespace tarn::testing

#endif  // TARN_NO_TEST_HOOKS

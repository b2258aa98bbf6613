#include "desktop/app/context.hpp"

#include <memory>
#include <string>

#include "desktop/app/config.hpp"
#include "desktop/app/icon.hpp"
#include "desktop/framework/embedded_assets.hpp"
#include "desktop/framework/permissions.hpp"
#include "desktop/framework/web_resource.hpp"
#include "desktop/window_files.hpp"

namespace tarn::desktop {
namespace {

// The window's own files from the table built into the program, with the
// configured security policy and the table's script hashes on every page.
framework::WebResolver window_file_resolver(std::string policy) {
  auto assets = std::make_shared<const framework::EmbeddedAssets>(window_files());
  return [assets, policy = std::move(policy)](std::string_view path) {
    framework::AssetResponse answer = framework::serve_window_file(*assets, policy, path);
    return framework::WebResponse{answer.status, std::move(answer.mime), std::move(answer.headers),
                                  std::move(answer.body)};
  };
}

// Every call from a page passes the permission table first.
framework::CommandGate permission_gate() {
  auto authority = std::make_shared<const framework::RuntimeAuthority>(framework::window_permissions());
  return [authority](const framework::Caller& caller, std::string_view command) -> std::optional<std::string> {
    const framework::CallOrigin origin =
        caller.origin == framework::kOwnOrigin ? framework::CallOrigin::Local : framework::CallOrigin::Remote;
    auto checked = authority->check(framework::PageCall{command, caller.window_label, origin});
    if (checked) return std::nullopt;
    return checked.error().message;
  };
}

}  // namespace

Result<framework::Context, framework::ContextError> build_context(const std::vector<framework::Plugin>& plugins) {
  framework::AppConfig config = tarn_config();
  std::string policy = config.content_security_policy;
  return framework::make_context(std::move(config), tarn_icon(), window_file_resolver(std::move(policy)),
                                 permission_gate(), plugins);
}

}  // namespace tarn::desktop

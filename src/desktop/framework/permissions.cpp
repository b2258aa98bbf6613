/*
 * Decides whether a page's command may run: check works out whether the call needs a grant at all,
 * and allows then searches for one. Neither changes the grants.
 */
#include "desktop/framework/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tarn::framework {
namespace {

bool is_plugin_command(std::string_view command) { return command.starts_with("plugin:"); }

}  // namespace

Result<void, CallRefused> RuntimeAuthority::check(const PageCall& call) const {
  // Any one condition is enough, so "plugin:event|listen" needs a grant even from local content.
  const bool checked = is_plugin_command(call.command) || call.origin != CallOrigin::Local || app_has_manifest_;
  if (!checked || allows(call)) return {};
  return CallRefused{fmt::format("Command {} not allowed by ACL", call.command)};
}

bool RuntimeAuthority::allows(const PageCall& call) const {
  // Command, origin and window must all match exactly within the same grant; a grant with an empty
  // window list matches nothing.
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const CommandGrant& grant) {
    return grant.command == call.command && grant.origin == call.origin &&
           std::find(grant.windows.begin(), grant.windows.end(), call.window) != grant.windows.end();
  });
}

RuntimeAuthority window_permissions() {
  std::vector<CommandGrant> allowed;
  for (std::string_view command : {"listen", "unlisten", "emit", "emit_to"})
    allowed.push_back(CommandGrant{fmt::format("plugin:event|{}", command), {"main"}, CallOrigin::Local});
  return RuntimeAuthority(std::move(allowed), /*app_has_manifest=*/false);
}

}  // namespace tarn::framework

/*
 * Puts the context together in one pass. The version text and the icon's byte count are checked
 * before any field is filled, so a failure returns a ContextError and never a half-filled Context.
 * The arguments are then moved into their fields, with a default where the gate or the resolver is
 * empty.
 */
#include "desktop/framework/context.hpp"

#include "desktop/framework/bridge_script.hpp"

namespace tarn::framework {

Result<Context, ContextError> make_context(AppConfig config, RgbaImage icon, WebResolver files, CommandGate gate,
                                           const std::vector<Plugin>& plugins) {
  auto version = parse_semantic_version(config.package.version);
  if (!version) return ContextError{"package version \"" + config.package.version + "\" is not a version"};
  // A 32 by 32 icon needs 32 * 32 * 4 = 4096 bytes. Widening the width first makes the whole
  // product a size_t calculation.
  if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
    return ContextError{"window icon: pixel data does not match its size"};
  }
  Context context;
  context.config = std::move(config);
  context.package_version = std::move(*version);
  context.icon = std::move(icon);
  context.gate = gate ? std::move(gate) : allow_every_command();
  context.files = files ? std::move(files) : WebResolver(placeholder_page);
  context.page_scripts.push_back(std::string(bridge_script()));
  for (const Plugin& plugin : plugins) {
    if (!plugin.page_script.empty()) context.page_scripts.push_back(plugin.page_script);
  }
  return context;
}

}  // namespace tarn::framework

// The application context: everything the framework is built from, made
// once before the event loop starts and read-only after that.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"
#include "desktop/framework/app_config.hpp"
#include "desktop/framework/command.hpp"
#include "desktop/framework/rgba_image.hpp"
#include "common/semantic_version.hpp"
#include "desktop/framework/web_resource.hpp"

namespace tarn::framework {

// A plugin as the application registers it: its name and the script it adds
// to every page (empty for none).
struct Plugin {
  std::string name;
  std::string page_script;
};

struct Context {
  AppConfig config;
  SemanticVersion package_version;
  RgbaImage icon;            // the default window icon
  CommandGate gate;          // asked before every command from a page
  WebResolver files;         // the window's own files
  std::vector<std::string> page_scripts;  // injected at document start, in order
};

struct ContextError {
  std::string message;
};

// Checks what must hold (a package version that reads, a square icon of the
// right size) and puts the context together; the bridge's script comes first
// among the page scripts, then each plugin's.
Result<Context, ContextError> make_context(AppConfig config, RgbaImage icon, WebResolver files, CommandGate gate,
                                           const std::vector<Plugin>& plugins);

}  // namespace tarn::framework

// The application's compiled-in configuration as the framework reads it: its
// identity, its windows, the security policy of its pages, its package
// information and the settings blocks of its plugins.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarn::framework {

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the application's own files, e.g. "index.html"
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;  // 0: no minimum
  double min_height = 0;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool decorations = true;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string component_name;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Sent with every page the application serves.
  std::string content_security_policy;
  // Packaging icons, relative to the application's folder.
  std::vector<std::string> icons;
  // One settings block per plugin name ({"updater": {...}}), kept in order.
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
  PackageInfo package;
};

}  // namespace tarn::framework

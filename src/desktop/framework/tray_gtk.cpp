// The tray on Linux: an Ayatana application indicator (a status notifier
// item on the session bus) with a GTK menu that the bus exports. The icon
// goes to the tray host as the full path of a PNG file in a private folder,
// which is removed when the tray goes or the process ends.
//
// The indicator protocol leaves clicks on the icon to the tray host, which
// opens the menu: a left click cannot be kept from opening it, and no
// pointer event reaches the program, so the icon handler is never called here.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "desktop/framework/platform.hpp"

namespace tarn::framework::platform {
namespace {

constexpr const char* kIconFile = "tray-icon.png";

// A folder of our own under the temporary folder, holding the icon's PNG.
class IconFolder {
 public:
  static Result<std::unique_ptr<IconFolder>, PlatformError> write(const RgbaImage& icon) {
    if (icon.pixels.empty() || icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
      return PlatformError{"the tray has no icon"};
    }
    GError* error = nullptr;
    gchar* made = g_dir_make_tmp("tarn-tray-XXXXXX", &error);
    if (!made) return take_error("cannot make the tray icon's folder", error);
    auto folder = std::unique_ptr<IconFolder>(new IconFolder(made));
    g_free(made);

    GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    const gboolean saved = gdk_pixbuf_save(pixbuf, folder->icon_file().c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
    if (!saved) return take_error("cannot write the tray icon", error);
    return folder;
  }

  ~IconFolder() { remove(); }

  std::string icon_file() const { return (path_ / kIconFile).string(); }

  void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  explicit IconFolder(std::filesystem::path path) : path_(std::move(path)) {}

  static PlatformError take_error(const std::string& what, GError* error) {
    std::string message = what + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return PlatformError{std::move(message)};
  }

  std::filesystem::path path_;
};

class AyatanaTray final : public Tray {
 public:
  AyatanaTray(TrayConfig config, std::unique_ptr<IconFolder> folder)
      : config_(std::move(config)), folder_(std::move(folder)) {
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const TrayMenuItem& each : config_.items) {
      auto entry = std::make_unique<Entry>(Entry{this, each, gtk_menu_item_new_with_label(each.label.c_str())});
      gtk_widget_set_sensitive(entry->widget, each.enabled);
      g_signal_connect(entry->widget, "activate", G_CALLBACK(on_activate), entry.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry->widget);
      gtk_widget_show(entry->widget);
      entries_.push_back(std::move(entry));
    }

    // A full path rather than a name in an icon theme folder: the
    // indicator's stand-in for a missing tray host (a status icon) reads
    // past the end of GTK's theme search path when given a theme folder.
    const std::string icon = folder_->icon_file();
    indicator_ = app_indicator_new(config_.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_icon_full(indicator_, icon.c_str(), config_.tooltip.c_str());
    // The indicator's title is what tray hosts show when the pointer rests
    // on the icon.
    app_indicator_set_title(indicator_, config_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  ~AyatanaTray() override {
    if (indicator_) g_object_unref(indicator_);
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  const std::string& id() const override { return config_.id; }

  std::vector<TrayMenuItem> items() const override {
    std::vector<TrayMenuItem> items;
    for (const auto& entry : entries_) items.push_back(entry->item);
    return items;
  }

  bool set_item(std::string_view item_id, std::string label, bool enabled) override {
    Entry* entry = find(item_id);
    if (!entry) return false;
    if (entry->item.label != label) gtk_menu_item_set_label(GTK_MENU_ITEM(entry->widget), label.c_str());
    if (entry->item.enabled != enabled) gtk_widget_set_sensitive(entry->widget, enabled);
    entry->item.label = std::move(label);
    entry->item.enabled = enabled;
    return true;
  }

  bool choose(std::string_view item_id) override {
    Entry* entry = find(item_id);
    if (!entry) return false;
    gtk_menu_item_activate(GTK_MENU_ITEM(entry->widget));
    return true;
  }

  void remove_files() override { folder_->remove(); }

 private:
  struct Entry {
    AyatanaTray* tray;
    TrayMenuItem item;
    GtkWidget* widget;  // owned by the menu
  };

  Entry* find(std::string_view item_id) const {
    for (const auto& entry : entries_) {
      if (entry->item.id == item_id) return entry.get();
    }
    return nullptr;
  }

  // Also for an insensitive item: the bus's "clicked" and a direct
  // activation both arrive here.
  static void on_activate(GtkMenuItem*, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    if (entry.tray->config_.on_menu_event) entry.tray->config_.on_menu_event(entry.item.id);
  }

  TrayConfig config_;
  std::unique_ptr<IconFolder> folder_;
  std::vector<std::unique_ptr<Entry>> entries_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Tray>, PlatformError> create_tray(TrayConfig config) {
  if (config.id.empty()) return PlatformError{"the tray has no identifier"};
  auto folder = IconFolder::write(config.icon);
  if (!folder) return folder.error();
  return std::unique_ptr<Tray>(std::make_unique<AyatanaTray>(std::move(config), std::move(*folder)));
}

}  // namespace tarn::framework::platform

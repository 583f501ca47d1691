// Tray icons on the desktop. Where a StatusNotifier host runs (KDE Plasma,
// GNOME with the AppIndicator extension, XFCE's and LXQt's panels, waybar...)
// each icon is a StatusNotifierItem of our own on the session bus; elsewhere
// it is a GTK status icon in an XEmbed system tray (trayer, older panels).
// GtkStatusIcon is deprecated in GTK 3 but is the one way to reach an XEmbed
// tray; its deprecation stays inside this file.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/tray/tray_presenter.h"
#include "platform/window.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::detail {

// gtk_xembed.cpp (kept apart: Xlib's macros clash with our names).
bool XEmbedTrayPresent();

namespace {

using Key = std::pair<Hwnd, uint32_t>;

GdkPixbuf* PixbufOf(const std::shared_ptr<gfx::Image>& image) {
  if (!image) return nullptr;
  auto bitmap = gfx::Bitmap::CopyOf(*image);
  if (!bitmap) return nullptr;
  PixelView v = bitmap->Pixels();
  if (v.empty()) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(v.pixels),
                                                           CAIRO_FORMAT_ARGB32, v.width, v.height, v.stride);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(s, 0, 0, v.width, v.height);
  cairo_surface_destroy(s);
  return pixbuf;
}


// ---- StatusNotifierItem

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

constexpr const char* kItemXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// The session bus's address, or empty when there is none. GLib would
// otherwise try to start a bus (dbus-launch) just to find no tray there.
std::string SessionBusAddress() {
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return env;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "unix:path=" + socket;
  }
  return {};
}

GDBusConnection* OpenBus() {
  const std::string address = SessionBusAddress();
  if (address.empty()) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A StatusNotifier watcher runs and a host (a panel that shows the items)
// has registered with it.
bool StatusNotifierHostPresent() {
  GDBusConnection* bus = OpenBus();
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  bool present = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return present;
}

// The icon as the protocol's pixmap: ARGB32 in network byte order.
GVariant* PixmapsOf(const std::shared_ptr<gfx::Image>& image) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (auto bitmap = image ? gfx::Bitmap::CopyOf(*image) : nullptr) {
    PixelView v = bitmap->Pixels();
    if (!v.empty()) {
      std::string bytes;
      bytes.reserve(static_cast<size_t>(v.width) * v.height * 4);
      for (int y = 0; y < v.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(v.pixels) +
                                                            static_cast<size_t>(y) * v.stride);
        for (int x = 0; x < v.width; ++x) {
          const uint32_t p = row[x];
          bytes.push_back(static_cast<char>(p >> 24));
          bytes.push_back(static_cast<char>(p >> 16));
          bytes.push_back(static_cast<char>(p >> 8));
          bytes.push_back(static_cast<char>(p));
        }
      }
      GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
      g_variant_builder_add(&pixmaps, "(ii@ay)", v.width, v.height, data);
    }
  }
  return g_variant_builder_end(&pixmaps);
}

// One icon as an item: a bus connection of its own, so that closing it takes
// the item off every host at once.
class SniItem {
 public:
  SniItem(GDBusConnection* bus, Key key) : bus_(bus), key_(key) {}
  ~SniItem() {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  // Registers the item with the watcher; null when that fails.
  static std::unique_ptr<SniItem> Create(const TrayIcon& icon) {
    GDBusConnection* bus = OpenBus();
    if (!bus) return nullptr;
    auto item = std::make_unique<SniItem>(bus, Key{icon.owner, icon.id});
    item->tip_ = icon.tip;
    item->icon_ = icon.icon;
    static uint32_t serial = 0;
    item->path_ = "/org/corvane/StatusNotifierItem/" + std::to_string(++serial);
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable{&SniItem::OnCall, &SniItem::OnGet, nullptr, {}};
    item->registration_ = g_dbus_connection_register_object(bus, item->path_.c_str(), node->interfaces[0], &vtable,
                                                            item.get(), nullptr, nullptr);
    if (!item->registration_) return nullptr;
    // Given an object path, the watcher names the item by our connection.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", item->path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (!reply) return nullptr;
    g_variant_unref(reply);
    return item;
  }

  void Update(const TrayIcon& icon) {
    tip_ = icon.tip;
    icon_ = icon.icon;
    for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"})
      g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kItemInterface, signal, nullptr, nullptr);
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer self) {
    const Key key = static_cast<SniItem*>(self)->key_;
    const std::string m = method;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Hosts send no button events: a click is the press and the release.
    uint32_t down = 0;
    if (m == "Activate") down = wm::LButtonDown;
    else if (m == "ContextMenu" || m == "SecondaryActivate") down = wm::RButtonDown;
    else return;
    TrayIconClicked(key.first, key.second, down);
    TrayIconClicked(key.first, key.second, down + 1);
  }

  static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                         GError** error, gpointer self) {
    auto* item = static_cast<SniItem*>(self);
    const std::string p = property;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string("corvane");
    if (p == "Title") return g_variant_new_string(item->tip_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName") return g_variant_new_string(item->icon_ ? "" : "application-x-executable");
    if (p == "IconPixmap") return PixmapsOf(item->icon_);
    if (p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           item->tip_.c_str(), "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // No exported menu: hosts ask the item (ContextMenu) on a right click.
    if (p == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  GDBusConnection* bus_;
  Key key_;
  std::string path_;
  guint registration_ = 0;
  std::string tip_;
  std::shared_ptr<gfx::Image> icon_;
};

class GtkTray final : public TrayPresenter {
 public:
  void Show(const TrayIcon& icon) override {
    const Key key{icon.owner, icon.id};
    // An icon stays with the kind of tray it was first shown in.
    if (auto it = items_.find(key); it != items_.end()) {
      it->second->Update(icon);
      return;
    }
    if (!icons_.count(key) && StatusNotifierHostPresent()) {
      if (auto item = SniItem::Create(icon)) {
        items_[key] = std::move(item);
        return;
      }
    }
    ShowStatusIcon(key, icon);
  }

  void Remove(Hwnd owner, uint32_t id) override {
    items_.erase(Key{owner, id});
    auto it = icons_.find(Key{owner, id});
    if (it == icons_.end()) return;
    gtk_status_icon_set_visible(it->second, FALSE);
    g_object_unref(it->second);
    icons_.erase(it);
  }

  bool Rect(Hwnd owner, uint32_t id, TRect& rect) override {
    // A StatusNotifier host does not say where it shows an item.
    auto it = icons_.find(Key{owner, id});
    if (it == icons_.end() || !gtk_status_icon_is_embedded(it->second)) return false;
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(it->second, nullptr, &area, nullptr)) return false;
    rect = RectOfSize(area.x, area.y, area.width, area.height);
    return true;
  }

  bool Available() override { return StatusNotifierHostPresent() || XEmbedTrayPresent(); }

 private:
  void ShowStatusIcon(const Key& key, const TrayIcon& icon) {
    GtkStatusIcon*& status = icons_[key];
    if (!status) {
      status = gtk_status_icon_new();
      auto* stored = new Key(key);
      g_object_set_data_full(G_OBJECT(status), "corvane-key", stored, [](gpointer p) { delete static_cast<Key*>(p); });
      g_signal_connect(status, "button-press-event", G_CALLBACK(OnButton), stored);
      g_signal_connect(status, "button-release-event", G_CALLBACK(OnButton), stored);
    }
    if (GdkPixbuf* pixbuf = PixbufOf(icon.icon)) {
      gtk_status_icon_set_from_pixbuf(status, pixbuf);
      g_object_unref(pixbuf);
    } else {
      gtk_status_icon_set_from_icon_name(status, "application-x-executable");
    }
    gtk_status_icon_set_tooltip_text(status, icon.tip.c_str());
    gtk_status_icon_set_title(status, icon.tip.c_str());
    gtk_status_icon_set_visible(status, TRUE);
  }

  // Buttons become the mouse messages the owner's callback carries.
  static gboolean OnButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    const auto* key = static_cast<Key*>(data);
    uint32_t down = 0;
    switch (e->button) {
      case 1: down = wm::LButtonDown; break;
      case 2: down = wm::MButtonDown; break;
      case 3: down = wm::RButtonDown; break;
      default: return FALSE;
    }
    uint32_t msg = down;
    if (e->type == GDK_BUTTON_RELEASE) msg = down + 1;
    else if (e->type == GDK_2BUTTON_PRESS) msg = down + 2;
    else if (e->type != GDK_BUTTON_PRESS) return TRUE;
    TrayIconClicked(key->first, key->second, msg);
    return TRUE;
  }

  std::map<Key, GtkStatusIcon*> icons_;
  std::map<Key, std::unique_ptr<SniItem>> items_;
};

}  // namespace

TrayPresenter* GtkTrayPresenter() {
  static GtkTray tray;
  return &tray;
}

}  // namespace platform::detail

G_GNUC_END_IGNORE_DEPRECATIONS

// Tray icons as GTK status icons (XEmbed system tray). GtkStatusIcon is
// deprecated in GTK 3 but is the one way to reach an XEmbed tray such as
// trayer; its deprecation stays inside this file.
#include <gtk/gtk.h>

#include <map>
#include <utility>

#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/tray/tray_presenter.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::detail {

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

class GtkTray final : public TrayPresenter {
 public:
  void Show(const TrayIcon& icon) override {
    const Key key{icon.owner, icon.id};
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

  void Remove(Hwnd owner, uint32_t id) override {
    auto it = icons_.find(Key{owner, id});
    if (it == icons_.end()) return;
    gtk_status_icon_set_visible(it->second, FALSE);
    g_object_unref(it->second);
    icons_.erase(it);
  }

  bool Rect(Hwnd owner, uint32_t id, TRect& rect) override {
    auto it = icons_.find(Key{owner, id});
    if (it == icons_.end() || !gtk_status_icon_is_embedded(it->second)) return false;
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(it->second, nullptr, &area, nullptr)) return false;
    rect = RectOfSize(area.x, area.y, area.width, area.height);
    return true;
  }

 private:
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
};

}  // namespace

TrayPresenter* GtkTrayPresenter() {
  static GtkTray tray;
  return &tray;
}

}  // namespace platform::detail

G_GNUC_END_IGNORE_DEPRECATIONS

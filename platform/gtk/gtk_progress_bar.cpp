// The progress bar on the GTK backend: a GtkProgressBar filling the bar's
// window. The theme draws its trough as a thin line; a style rule of its own
// makes the trough as tall as the window.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "platform/gtk/gtk_backend.h"
#include "platform/progress/progress_view.h"

namespace platform::detail {

namespace {

class GtkProgressView final : public ProgressView {
 public:
  GtkProgressView() : name_("corvane-progress-" + std::to_string(++counter_)) {
    widget_ = GTK_WIDGET(g_object_ref_sink(gtk_progress_bar_new()));
    gtk_widget_set_name(widget_, name_.c_str());
    css_ = gtk_css_provider_new();
    if (GdkScreen* screen = gdk_screen_get_default())
      gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  ~GtkProgressView() override {
    if (GdkScreen* screen = gdk_screen_get_default())
      gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  void Attach(Hwnd host) override {
    GtkWidget* surface = GtkSurfaceWidget(host);
    if (!surface) return;
    if (GtkWidget* old = gtk_widget_get_parent(widget_)) gtk_container_remove(GTK_CONTAINER(old), widget_);
    gtk_layout_put(GTK_LAYOUT(surface), widget_, 0, 0);
    gtk_widget_show(widget_);
  }

  void Resize(int32_t width, int32_t height) override {
    const int32_t w = std::max(1, width), h = std::max(1, height);
    gtk_widget_set_size_request(widget_, w, h);
    // Trough and bar fill the height (less the trough's border).
    const std::string css = "#" + name_ + " trough, #" + name_ + " progress { min-height: " +
                            std::to_string(std::max(1, h - 2)) + "px; border-radius: 0; }";
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
  }

  void Changed(const ProgressBar& bar) override {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget_), bar.Fraction());
  }

 private:
  static inline int counter_ = 0;
  std::string name_;
  GtkWidget* widget_ = nullptr;
  GtkCssProvider* css_ = nullptr;
};

}  // namespace

std::unique_ptr<ProgressView> CreateGtkProgressView() { return std::make_unique<GtkProgressView>(); }

}  // namespace platform::detail

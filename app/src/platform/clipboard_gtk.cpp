#include "platform/clipboard_gtk.h"

#include <gtk/gtk.h>

#include <limits>

namespace tavimor {

namespace {

constexpr char kNotOwned[] = "The native clipboard is not accessible due to being held by another party.";

// What the selection serves; freed when GTK clears the content.
struct Offer {
  std::vector<ClipboardFormat> formats;
};

void serve(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* offer = static_cast<const Offer*>(data);
  if (info >= offer->formats.size()) return;
  const ClipboardFormat& f = offer->formats[info];
  gtk_selection_data_set(selection, gdk_atom_intern(f.mime_type.c_str(), FALSE), 8, f.bytes.data(),
                         static_cast<gint>(f.bytes.size()));
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<Offer*>(data); }

}  // namespace

Status ClipboardGtk::set(std::vector<ClipboardFormat> formats) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return err(kNotOwned);
  for (const ClipboardFormat& f : formats) {
    if (f.bytes.size() > size_t{std::numeric_limits<gint>::max()}) {
      return err("Unknown error while interacting with the clipboard: the " + f.mime_type + " data is too large");
    }
  }
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  auto* offer = new Offer{std::move(formats)};
  // Offered in list order; `info` is the index of the format.
  std::vector<GtkTargetEntry> targets;
  targets.reserve(offer->formats.size());
  for (size_t i = 0; i < offer->formats.size(); ++i) {
    targets.push_back({const_cast<gchar*>(offer->formats[i].mime_type.c_str()), 0, static_cast<guint>(i)});
  }
  if (!gtk_clipboard_set_with_data(clipboard, targets.data(), static_cast<guint>(targets.size()), &serve, &forget,
                                   offer)) {
    delete offer;
    return err(kNotOwned);
  }
  // Every format may be handed to a clipboard manager when the program quits.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

}  // namespace tavimor

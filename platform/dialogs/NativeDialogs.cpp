#include "platform/dialogs/NativeDialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace {

// How many windows own `window`, one above the other.
int ownerDepth(GtkWindow* window) {
  int depth = 0;
  for (GtkWindow* owner = gtk_window_get_transient_for(window); owner != nullptr && depth < 64;
       owner = gtk_window_get_transient_for(owner)) {
    ++depth;
  }
  return depth;
}

std::vector<GtkDialog*> visibleDialogs() {
  std::vector<GtkDialog*> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
    // The list holds no references: answering one dialog may destroy another.
    g_object_ref(widget);
    dialogs.push_back(GTK_DIALOG(widget));
  }
  g_list_free(toplevels);
  return dialogs;
}

}  // namespace

int closeNativeDialogs() {
  std::vector<GtkDialog*> dialogs = visibleDialogs();
  // A box opened from a chooser is answered before the chooser, so that the chooser's own
  // loop is the one left to return to.
  std::stable_sort(dialogs.begin(), dialogs.end(),
                   [](GtkDialog* a, GtkDialog* b) { return ownerDepth(GTK_WINDOW(a)) > ownerDepth(GTK_WINDOW(b)); });
  int answered = 0;
  for (GtkDialog* dialog : dialogs) {
    if (gtk_widget_get_visible(GTK_WIDGET(dialog))) {
      gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
      ++answered;
    }
    g_object_unref(dialog);
  }
  return answered;
}

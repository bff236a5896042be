// QVSimpleOverlays: the user's list of simple overlays for the video output (texts and
// pictures, still, animated or video, placed over the mix), with its file "overlays.xml".
// The overlay editor changes, loads and saves it; after each change the enabled items go to
// the application's overlay layer, which hands copies to the render thread.
// Main thread only; the list owns its items.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/QVString.h"
#include "common/TextAttributes.h"

class QVOverlayItemSink;
class wxCheckListBox;

class QVSimpleOverlays {
 public:
  static constexpr int kTypeText = 0;
  static constexpr int kTypeImageOrVideo = 1;
  static constexpr int kTypeUnknown = -1;  // an "overlay" element of another type

  struct Overlay {
    bool enabled = false;
    int type = kTypeText;
    QVString nametext = "New Item";
    QVString file;
    QVString font = "Arial";
    textStyle fontstyle = styleNone;
    textAlign align = alignCenter;
    int fontsize = 48;
    float cr = 1.0f, cg = 1.0f, cb = 1.0f;
    float opacity = 1.0f;
    float posx = 0.5f, posy = 0.5f;
    float width = 0.25f, height = 0.25f;
    float rotation = 0.0f;
  };

  // False when the list was already empty.
  bool clear();
  // Replaces the list with the file's items, each "file" prefixed with `prefix`; false, with
  // the list unchanged, when the file cannot be read or its root is not "overlays".
  bool load(QVString const& file, QVString const& prefix);
  // Writes the list to a temporary beside `file` renamed into place; false when it cannot.
  bool save(QVString const& file) const;
  // The file's bytes for the list.
  std::string serialise() const;

  // A new default item before `index`, or at the end for an index outside the list; its index.
  int add(bool enabled, int index);
  bool remove(int index);
  bool moveUp(int index);
  bool moveDown(int index);
  int getTotalItems() const { return static_cast<int>(items_.size()); }
  Overlay* getItem(int index) const;

  // The dialog's check list: each item's name and type suffix, ticked when enabled.
  std::vector<std::pair<std::string, bool>> checkListEntries() const;
  void addItemsToCheckListBox(wxCheckListBox* box) const;
  // The enabled items, in list order; nothing without a sink.
  void addItemsToLayer(QVOverlayItemSink* layer) const;

 private:
  std::vector<std::unique_ptr<Overlay>> items_;
};

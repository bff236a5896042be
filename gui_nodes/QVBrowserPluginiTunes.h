// QVBrowserPluginiTunes: the browser branch of the user's iTunes library: a line "iTunes"
// with one line per playlist, each backed by an empty list that is filled from the library
// the first time the line is clicked (once per run). Main thread, through the browser.
#pragma once

#include "gui_nodes/QVBrowserLine.h"
#include "gui_nodes/QVBrowserPlugin.h"

class QViTunes;

// The custom data of a playlist line.
struct QVBrowserListData_iTunes : QVBrowserCustomData {
  QVBrowserListData_iTunes(int index, bool isLoaded) : listIndex(index), loaded(isLoaded) {}
  int listIndex;  // in the library's playlist sequence
  bool loaded;
};

class QVBrowserPluginiTunes : public QVBrowserPlugin {
 public:
  static constexpr int kIcon = 7;

  // `library` is not owned and outlives the plug-in.
  QVBrowserPluginiTunes(QVNodeBrowser* owner, QViTunes* library);

  QVString getName() override { return "iTunes plugin"; }
  int getPluginId() override { return kBrowserPluginITunes; }
  void init(int parentNode) override;
  void clicked(int row, bool rightButton, float x, float y) override;

 private:
  QViTunes* library_;
};

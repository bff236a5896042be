// QVBrowserPlugin: a source that adds its own branch to the library browser's tree, answers
// clicks on its lines and hooks into the loading and saving of the track database. The
// browser creates and deletes its plug-ins and calls them on the thread that drives it.
#pragma once

#include "common/QVString.h"

class QVNodeBrowser;

class QVBrowserPlugin {
 public:
  explicit QVBrowserPlugin(QVNodeBrowser* owner) : browser(owner) {}
  virtual ~QVBrowserPlugin() = default;
  QVBrowserPlugin(QVBrowserPlugin const&) = delete;
  QVBrowserPlugin& operator=(QVBrowserPlugin const&) = delete;

  virtual QVString getName() = 0;
  // A TKnownBrowserPluginId; 0 for an unknown source.
  virtual int getPluginId() { return 0; }
  // Builds the branch under `parentNode`.
  virtual void init(int parentNode) = 0;
  virtual void initPreDBLoad(int) {}
  virtual void initPostDBLoad(int) {}
  virtual void deinitPreDBSave() {}
  virtual void deinitPostDBSave() {}
  // A line of the branch was clicked: the right button with the skin position, the left
  // with (-1, -1).
  virtual void clicked(int node, bool rightButton, float x, float y) = 0;
  virtual int getNodeId() { return nodeId; }
  virtual bool shouldRefresh() { return shouldRefreshFlag; }

 protected:
  bool shouldRefreshFlag = false;
  QVNodeBrowser* browser;
  int nodeId = -1;
};

// QVMainFrame: the application's top-level window. It hosts the skin canvas and is the only
// place where the toolkit's window events enter the skin: mouse events become node-manager
// routes in skin coordinates, character events our key codes, dropped files calls of the
// drop callback. Other threads reach the main thread through callAsyncInMainThread, which
// posts the frame's request command (16) and runs the requests in each poster's order.
// Its close is a handshake with the render thread: renderExitState goes 0 -> 1 (main thread,
// asking) -> 2 (render thread, once every graphics resource of the skin is released on the
// thread that made it), never back; then the render thread is joined and the application's
// shutdown runs.
// Constructed, and every event handled, on the main thread.
#pragma once

#include <wx/dnd.h>
#include <wx/frame.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/QVString.h"
#include "gui/QVWxToolkitServices.h"
#include "gui_nodes/QVMenuIdPool.h"
#include "gui_nodes/QVSkinWindow.h"
#include "opengl_directx/QVCanvasPasses.h"
#include "opengl_directx/QVSkinFrameCache.h"

class QVCanvasRenderLoop;
class QVGLCanvas;
class QVNodeManager;
class QVVideoPreviewControl_GL;
class QVVideoRenderPasses;
class QVMainFrame;

// Files dropped on the frame from other applications. Coordinates are window pixels.
class QVFileDropTarget : public wxFileDropTarget {
 public:
  using DropFilesCallback = std::function<void(int x, int y, wxArrayString const& files, QVMainFrame* frame)>;
  explicit QVFileDropTarget(QVMainFrame* frame) : mainFrame_(frame) {}

  bool OnDropFiles(wxCoord x, wxCoord y, wxArrayString const& files) override;

  DropFilesCallback dropFilesCallback;

 private:
  QVMainFrame* mainFrame_;
};

class QVMainFrame : public wxFrame, public QVSkinWindow {
 public:
  static constexpr int kAsyncRequestCommand = 16;

  QVMainFrame(QVNodeManager& nodeManager, wxString const& title, wxSize const& clientSize);
  ~QVMainFrame() override;

  // QVSkinWindow: the toolkit half of showing a skin. displayMode may be asked from any
  // thread; it answers the size of the display the frame was last seen on.
  void displayMode(int& width, int& height) const override;
  QVNodeManager& nodeManager() override { return nodeManager_; }
  void fitClientToSkin(int width, int height) override;
  bool isShown() const override { return IsShown(); }
  bool isFullScreen() const override { return IsFullScreen(); }
  void enterFullScreen() override;
  void centreOnScreen() override { Centre(); }
  void showWindow() override { Show(); }
  void repaint() override { Refresh(); }
  void showMessage(std::string const& text) override;

  // Popup menus take their command ids from this pool; a chosen id comes back through it.
  QVMenuIdPool& menuIdPool() { return menuIds_; }
  QVToolkitServices& toolkitServices() { return *toolkit_; }
  QVVideoPreviewControl_GL* skinCanvas() const { return skinCanvas_; }
  QVFileDropTarget* dropTarget() const { return dropTarget_; }

  // Any thread: runs `fn` on the main thread; requests of one thread run in the order posted.
  // Requests still queued when the close begins are dropped: they are for the running skin,
  // the decks and the engine, which the close takes down (a start-up step posted by the first
  // frames, run after the shutdown, found no engine and, on an empty library, would have
  // opened the add dialog over a closed application).
  void callAsyncInMainThread(std::function<void()> fn);

  // Mouse capture for drags; out-of-order calls are logged and ignored.
  void captureMouse();
  void releaseMouse();
  bool isMouseCaptured() const { return mouseCaptured_ != 0; }

  // Mouse and character events are no longer routed once the frame closes.
  void setClosing(bool closing) { isClosing_ = closing; }
  // Set from the moment the close (asked for and confirmed, or forced) begins.
  bool isClosing() const { return isClosing_; }

  // The application's shutdown, run once the render thread is gone.
  void setCloseCallback(std::function<void(QVMainFrame*)> callback) { closeCallback_ = std::move(callback); }
  // Run once the close is decided, before the render thread is asked to stop: work that may go
  // on while the thread finishes its pass (the library's save) starts here.
  void setCloseBeginCallback(std::function<void(QVMainFrame*)> callback) {
    closeBeginCallback_ = std::move(callback);
  }
  // Main thread, before the render thread is stopped: the process ends after this close, so the
  // thread leaves the skin's GL context to the exit (QVCanvasRenderLoop::stopAtProcessEnd).
  void setProcessEndsAtClose() { processEndsAtClose_ = true; }
  // Starts the render thread over the video canvas (may be null) and the skin canvas. The
  // video window, when given, is hidden at the close and destroyed once the thread is gone.
  void createAndStartRenderingSystem(QVGLCanvas* videoCanvas, wxFrame* videoWindow = nullptr);
  QVCanvasRenderLoop* renderLoop() const { return renderLoop_.get(); }
  // The kept skin frame: on by default; off, every skin pass draws the whole tree into the
  // window. Any thread; taken at the next skin pass.
  void setSkinFrameCacheEnabled(bool on) { skinCache_.setEnabled(on); }
  // Render thread (or after the loop stopped): skin passes that redrew / only copied.
  long skinFramesRedrawn() const { return skinCache_.framesRedrawn(); }
  long skinFramesReused() const { return skinCache_.framesReused(); }

  // --- The video mix (QVMainFrame_Video.cpp) ---
  // Main thread, before createAndStartRenderingSystem: what the video canvas draws. The
  // skin pass then hands the skin's video nodes their pictures before the tree is drawn.
  void setVideoPasses(std::unique_ptr<QVVideoRenderPasses> passes);
  QVVideoRenderPasses* videoPasses() const { return videoPasses_.get(); }
  // Render thread, at the start of a pass: releases the skin's graphics resources when the
  // close asks for it; true once no pass may draw any more.
  bool testIfRenderingSystemNeedsToExit();
  int renderExitState() const { return renderExitState_.load(); }
  // The close handshake and the shutdown callback; the window is destroyed after it.
  void internalOnClose();

  // --- Application callbacks: the per-frame tick and numbered requests (QVMainFrame_Callbacks.cpp) ---
  using FrameCallback = void (*)(double dt);
  using AsyncFunctionCallback = void (*)(int request, int argument);
  // Any thread; the render thread calls it once per skin pass, before the nodes are drawn.
  void setFrameCallback(FrameCallback callback);
  void setAsyncFunctionCallback(AsyncFunctionCallback callback) { asyncFunctionCallback_.store(callback); }
  // Any thread: the request callback runs on the main thread with (request, -1).
  void callAsyncInMainThreadFunction(int request);

 private:
  // The skin pass: the node manager draws the skin until the close asks to stop.
  class SkinPasses : public QVCanvasPasses {
   public:
    explicit SkinPasses(QVMainFrame& frame) : frame_(frame) {}
    void renderInitial(double, int, int, int) override {}
    void renderMain(double dt, int pass, int outputWidth, int outputHeight) override;
    bool presents() const override { return presents_; }
    void presented() override;
    void setPresentation(QVPresentation presentation) override { presentation_ = presentation; }
    std::vector<QVWindowArea> changedAreas() const override;

   private:
    // Skin passes at most (a second's worth) the window goes without getting the whole frame,
    // whether nothing changed (nothing presented) or a little (only that presented): a lost
    // expose shows again within a second.
    static constexpr int kMostPassesWithoutWhole = 30;
    // Whether a pass before the per-frame callback is installed draws: see renderMain.
    bool drawsBeforeTick();
    // A pass before the per-frame callback that nobody reads back or hooks: a frame of the
    // start-up, drawn straight into the window.
    bool drawnForTheStartUp() const;

    QVMainFrame& frame_;
    bool presents_ = true;
    bool cached_ = false;
    QVPresentation presentation_ = QVPresentation::kSwap;
    int passesWithoutWhole_ = 0;
    // The skins loaded when a pass before the tick last drew (none yet: any count differs), and
    // an expose that such a pass took from the canvas for the frame it then draws.
    uint64_t skinLoadsDrawnBeforeTick_ = UINT64_MAX;
    bool exposedBeforeTick_ = false;
    // Whether a pass has run the frame callback, and whether a picture of one was presented.
    bool ticked_ = false;
    bool tickShown_ = false;
    bool skinShown_ = false;  // a picture of a loaded skin was presented
  };

  void OnClose(wxCloseEvent& event);
  void takeWindowsOffScreen();
  void waitForRenderThreadRelease();
  void OnMouseEvent(wxMouseEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnAsyncRequest(wxCommandEvent& event);
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
  void rememberDisplay();
  void giveVideoNodesTheirPictures();  // render thread, in the skin pass
  void routeMouse(int code, float x, float y, int button, float wheel, int modifiers);

  QVNodeManager& nodeManager_;
  QVMenuIdPool menuIds_;
  std::unique_ptr<QVWxToolkitServices> toolkit_;
  QVVideoPreviewControl_GL* skinCanvas_ = nullptr;  // owned by the toolkit as a child
  QVFileDropTarget* dropTarget_ = nullptr;          // owned by the toolkit once set
  SkinPasses skinPasses_{*this};
  QVSkinFrameCache skinCache_;  // render thread
  std::unique_ptr<QVVideoRenderPasses> videoPasses_;  // outlives the loop, which is stopped first
  std::unique_ptr<QVCanvasRenderLoop> renderLoop_;
  std::atomic<int> renderExitState_{0};
  // The render thread's release wakes the close at once rather than at its next look.
  std::mutex exitMutex_;
  std::condition_variable exitReleased_;
  std::function<void(QVMainFrame*)> closeCallback_;
  std::function<void(QVMainFrame*)> closeBeginCallback_;
  wxFrame* videoWindow_ = nullptr;
  bool closed_ = false;
  bool processEndsAtClose_ = false;
  int mouseCaptured_ = 0;
  bool leavingFullScreen_ = false;  // the resize that follows leaving must not re-enter
  std::atomic<int> displayWidth_{0};
  std::atomic<int> displayHeight_{0};
  bool isClosing_ = false;
  std::mutex requestsMutex_;
  std::deque<std::function<void()>> requests_;
  std::atomic<FrameCallback> frameCallback_{nullptr};
  std::atomic<AsyncFunctionCallback> asyncFunctionCallback_{nullptr};

  // --- Skin loading and full screen (QVMainFrame_Skin.cpp) ---
 public:
  // The node manager's full-screen switch (a double-click on the skin's top strip).
  void toggleFullScreenMode();
  // Loads a skin into the node manager and fits the window to it; false, with nothing
  // changed, when the manager refuses it. Any thread: off the main thread the layout loads in
  // place and the window is fitted on the main thread.
  bool loadSkin(QVString const& layoutPath, QVString const& imagePath, int imageWidth, int imageHeight);
  // QVSkinWindow: the layout and picture only, remembered for a later scale change.
  bool loadSkinLayout(QVString const& layoutPath, QVString const& imagePath, int imageWidth,
                      int imageHeight) override;
  // Render thread, when the display's backing scale changes: the same skin again in the
  // picture for that scale; the window is not touched.
  void reloadSkinForScale(float scale);
  QVString skinLayoutPath() const;
  QVString skinImagePath() const;
  // Runs on the main thread after every skin loaded into the node manager (a new skin's nodes
  // start as its layout has them: what the application shows or hides by its state, it sets
  // again here).
  void setSkinLoadedCallback(std::function<void()> callback) { skinLoadedCallback_ = std::move(callback); }

 private:
  void skinLoaded();
  std::function<void()> skinLoadedCallback_;
  mutable std::mutex skinPathsMutex_;
  QVString skinLayoutPath_;
  QVString skinImagePath_;
  int skinImageWidth_ = 0;
  int skinImageHeight_ = 0;

  // --- Per-frame hooks of the skin pass (render thread; install before rendering starts) ---
 public:
  // Every skin pass, before the skin is drawn, with the pass's frame time in seconds. Unlike
  // the per-frame callback above, install it before rendering starts.
  void setFrameHook(std::function<void(double dt)> hook) { frameHook_ = std::move(hook); }
  // Every skin pass, after the skin is drawn and before the swap, with the skin canvas's
  // context current: what was drawn can still be read back.
  void setSkinDrawnCallback(std::function<void()> callback) { skinDrawnCallback_ = std::move(callback); }

 private:
  std::function<void(double dt)> frameHook_;
  std::function<void()> skinDrawnCallback_;

  // --- Menu bar and exit confirmation (QVMainFrame_Menus.cpp) ---
 public:
  // "&About..." and "&Preferences..." of the "&Help" menu run these once installed.
  void setAboutHandler(std::function<void()> handler) { aboutHandler_ = std::move(handler); }
  void setPreferencesHandler(std::function<void()> handler) { preferencesHandler_ = std::move(handler); }
  // A close the user may decline asks first; false when declined.
  bool confirmExit();

 private:
  void buildMenuBar();
  std::function<void()> aboutHandler_;
  std::function<void()> preferencesHandler_;
};

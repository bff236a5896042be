#include "main_dj/frame/QVMainFrame.h"

#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "common/QVLogging.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVKeyTranslation.h"
#include "gui_nodes/QVListMenuPresenter.h"
#include "gui_nodes/QVMouseTranslation.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVToolkitItemMenu.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "opengl_directx/QVGLCanvas.h"
#include "opengl_directx/QVSkinPass.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "platform/gl/ToolkitConnectionGuard.h"

namespace {

constexpr int kExitAsked = 1;
constexpr int kExitReleased = 2;
constexpr auto kExitWaitLogInterval = std::chrono::seconds(1);

int const kCanvasAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

QVMouseEventKind mouseEventKind(wxMouseEvent const& event) {
  if (event.Entering()) return QVMouseEventKind::Enter;
  if (event.Leaving()) return QVMouseEventKind::Leave;
  if (event.GetEventType() == wxEVT_MOUSEWHEEL) return QVMouseEventKind::Wheel;
  if (event.GetEventType() == wxEVT_MAGNIFY) return QVMouseEventKind::Magnify;
  if (event.ButtonDClick()) return QVMouseEventKind::DoubleClick;
  if (event.ButtonDown()) return QVMouseEventKind::ButtonDown;
  if (event.ButtonUp()) return QVMouseEventKind::ButtonUp;
  return QVMouseEventKind::Motion;
}

QVMouseInput mouseInput(wxMouseEvent const& event) {
  QVMouseInput input;
  input.kind = mouseEventKind(event);
  input.toolkitButton = event.GetButton();
  input.toolkitModifiers = event.GetModifiers();
  input.horizontalWheel = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
  input.wheelRotation = event.GetWheelRotation();
  input.linesPerAction = event.GetLinesPerAction();
  input.wheelDelta = event.GetWheelDelta();
  return input;
}

}  // namespace

bool QVFileDropTarget::OnDropFiles(wxCoord x, wxCoord y, wxArrayString const& files) {
  QVLOG("MyFileDropTarget::OnDropFiles");
  if (dropFilesCallback) dropFilesCallback(x, y, files, mainFrame_);
  return true;
}

QVMainFrame::QVMainFrame(QVNodeManager& nodeManager, wxString const& title, wxSize const& clientSize)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      nodeManager_(nodeManager) {
  SetBackgroundColour(*wxBLACK);
  buildMenuBar();
  toolkit_ = std::make_unique<QVWxToolkitServices>(this, QVMenuIdPool::kFirstId,
                                                   QVMenuIdPool::kFirstId + QVMenuIdPool::kIdCount - 1,
                                                   [this](int id) { menuIds_.dispatch(id); });
  nodeManager_.setToolkitServices(toolkit_.get());
  nodeManager_.setFullScreenToggle([this] { toggleFullScreenMode(); });
  // Controls made from now on pop their item menus up over this window.
  QVToolkitItemMenu::bind(menuIds_, *toolkit_);
  QVListMenuPresenter::bind(menuIds_, *toolkit_);
  skinCanvas_ = new QVVideoPreviewControl_GL(nullptr, this, wxID_ANY, kCanvasAttributes, wxPoint(0, 0),
                                             clientSize, 0);
  SetClientSize(clientSize);
  rememberDisplay();
  dropTarget_ = new QVFileDropTarget(this);
  SetDropTarget(dropTarget_);

  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                    wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
                    wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK,
                    wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL, wxEVT_MAGNIFY}) {
    Bind(type, &QVMainFrame::OnMouseEvent, this);
  }
  Bind(wxEVT_CHAR, &QVMainFrame::OnChar, this);
  Bind(wxEVT_SIZE, &QVMainFrame::OnSize, this);
  Bind(wxEVT_MENU, &QVMainFrame::OnAsyncRequest, this, kAsyncRequestCommand);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &QVMainFrame::OnMouseCaptureLost, this);
  Bind(wxEVT_CLOSE_WINDOW, &QVMainFrame::OnClose, this);
  // The canvas holds the capture: the toolkit tells it, not us, when the capture goes.
  skinCanvas_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& event) { OnMouseCaptureLost(event); });
}

QVMainFrame::~QVMainFrame() {
  // A frame destroyed without closing still must not leave the thread drawing into it.
  renderLoop_.reset();
  nodeManager_.setToolkitServices(nullptr);
  nodeManager_.setFullScreenToggle(nullptr);
  QVToolkitItemMenu::unbind(menuIds_);
  QVListMenuPresenter::unbind(menuIds_);
  if (skinCanvas_->HasCapture()) skinCanvas_->ReleaseMouse();
}

void QVMainFrame::createAndStartRenderingSystem(QVGLCanvas* videoCanvas, wxFrame* videoWindow) {
  if (renderLoop_) return;
  videoWindow_ = videoWindow;
  skinCanvas_->setPasses(&skinPasses_);
  skinCanvas_->setScaleChangedCallback(
      [](float scale, void* frame) {
        if (frame != nullptr) static_cast<QVMainFrame*>(frame)->reloadSkinForScale(scale);
      },
      this);
  if (videoCanvas != nullptr && videoPasses_) videoCanvas->setPasses(videoPasses_.get());
  // The skin's video nodes draw the textures the video canvas's passes make.
  if (videoCanvas != nullptr) {
    videoCanvas->shareGraphicsWith(skinCanvas_);
    skinCanvas_->shareGraphicsWith(videoCanvas);
  }
  renderLoop_ = std::make_unique<QVCanvasRenderLoop>(videoCanvas, skinCanvas_);
  // The frame-rate benchmark reads the loop's counts from the log.
  if (char const* every = std::getenv("VELMORANT_RENDER_STATS")) {
    renderLoop_->setStatsInterval(static_cast<int>(std::strtol(every, nullptr, 10)));
  }
  // For comparing the kept skin frame with whole redraws.
  if (char const* cache = std::getenv("VELMORANT_SKIN_CACHE")) skinCache_.setEnabled(std::strcmp(cache, "0") != 0);
  renderLoop_->start();
}

// The frame with the callback is the application in use: it need not wait for its turn.
void QVMainFrame::setFrameCallback(FrameCallback callback) {
  frameCallback_.store(callback);
  if (renderLoop_) renderLoop_->drawSkinNextPass();
}

// Until the per-frame callback is installed, nothing in the skin moves but what the start-up
// sets in its nodes, which the first frame with the callback shows. So a loaded skin is drawn
// once, and again only when another is loaded or the window lost its picture: drawn at every
// pass, it took a processor from the start-up, which on two busy cores is half of them.
bool QVMainFrame::SkinPasses::drawsBeforeTick() {
  // Someone waits to read the frame back, or a hook wants every pass.
  if (frame_.skinDrawnCallback_ || frame_.frameHook_) return true;
  uint64_t const loads = frame_.nodeManager_.skinLoadCount();
  bool const exposed = frame_.skinCanvas_->takeExposed();
  exposedBeforeTick_ = exposedBeforeTick_ || exposed;
  if (loads == skinLoadsDrawnBeforeTick_ && !exposed) return false;
  skinLoadsDrawnBeforeTick_ = loads;
  return true;
}

bool QVMainFrame::SkinPasses::drawnForTheStartUp() const {
  return frame_.frameCallback_.load() == nullptr && !frame_.skinDrawnCallback_ && !frame_.frameHook_;
}

void QVMainFrame::SkinPasses::renderMain(double dt, int, int, int) {
  if (frame_.testIfRenderingSystemNeedsToExit()) {
    // Here, not in the close test: frame buffers belong to the context that made them, and the
    // video pass may be the one that sees the close first.
    frame_.skinCache_.release();
    return;
  }
  if (frame_.frameCallback_.load() == nullptr && !drawsBeforeTick()) {
    presents_ = false;
    return;
  }
  auto const [skinWidth, skinHeight] = frame_.nodeManager_.skinSize();
  // The kept frame's copy covers the whole window: clearing it first would be wasted.
  beginSkinPass(skinWidth, skinHeight, false);
  // The one swap of a canvas that presents by areas draws the whole skin straight into the
  // back buffer: kept in a texture and copied, it cost a frame-sized texture, a copy, and (on
  // the software renderer) compiling every draw again for the texture's pixel format, all of
  // which the next pass, kept in the back buffer, draws over whole anyway. At every start the
  // window takes its size once the start-up is through: the first frame with the per-frame
  // callback is such a pass.
  // The passes before it draw straight too: what they kept, that pass threw away unused, and
  // keeping it cost the start-up the texture, the copy and the draws compiled twice as well.
  bool const straight = presentation_ == QVPresentation::kSwapOnce || drawnForTheStartUp();
  if (straight) frame_.skinCache_.release();
  bool const cached =
      !straight && frame_.skinCache_.beginFrame(skinWidth, skinHeight, presentation_ == QVPresentation::kAreas);
  if (!cached) clearSkinWindow();
  if (FrameCallback tick = frame_.frameCallback_.load()) {
    tick(dt);
    ticked_ = true;
  }
  if (frame_.frameHook_) frame_.frameHook_(dt);
  frame_.giveVideoNodesTheirPictures();
  frame_.nodeManager_.render(dt);
  // The nodes bound once the library is read (the knobs' rings, the artwork) draw through the
  // masking programs: built in a pass before the tick, while the start-up is still busy, their
  // compiling is not left to the first frame with the tick.
  if (!ticked_) QVTextureOpenGL::prepareMaskingPrograms();
  presents_ = true;
  cached_ = cached;
  if (cached) {
    // A frame that changed nothing is neither copied nor presented, and one that changed a
    // little, where the canvas keeps its back buffer, presents only what changed; unless the
    // window lost its picture (here or in a pass before the tick) or a read-back waits for the
    // whole of it.
    bool const exposed = frame_.skinCanvas_->takeExposed() || exposedBeforeTick_;
    exposedBeforeTick_ = false;
    bool const mustCopy = exposed || frame_.skinDrawnCallback_ || passesWithoutWhole_ >= kMostPassesWithoutWhole;
    presents_ = frame_.skinCache_.endFrame(mustCopy);
    bool const whole = presents_ && frame_.skinCache_.changedAreas().empty();
    passesWithoutWhole_ = whole ? 0 : passesWithoutWhole_ + 1;
  }
  if (frame_.skinDrawnCallback_) frame_.skinDrawnCallback_();
  endSkinPass();
}

std::vector<QVWindowArea> QVMainFrame::SkinPasses::changedAreas() const {
  return cached_ ? frame_.skinCache_.changedAreas() : std::vector<QVWindowArea>{};
}

void QVMainFrame::SkinPasses::presented() {
  // The start-up benchmark reads both moments from the log.
  if (!skinShown_ && skinLoadsDrawnBeforeTick_ != UINT64_MAX && skinLoadsDrawnBeforeTick_ > 0) {
    skinShown_ = true;
    QVLOG("first frame of the skin shown");
  }
  // Until a picture drawn after the frame callback is swapped, the window may still show one
  // from before the window took its size: what is on screen from here on is the running skin.
  if (!ticked_ || tickShown_) return;
  tickShown_ = true;
  QVLOG("first frame with the tick shown");
}

bool QVMainFrame::testIfRenderingSystemNeedsToExit() {
  int const state = renderExitState_.load();
  if (state == kExitAsked) {
    // The skin picture's textures first: the tree's release deletes whatever is the shared
    // texture, which is the picture's own while a skin is loaded.
    nodeManager_.releaseSkinTextures();
    if (QVDrawNode* root = nodeManager_.getRootNode()) root->destroyAllGraphicsResources();
    {
      std::lock_guard<std::mutex> lock(exitMutex_);
      renderExitState_.store(kExitReleased);
    }
    exitReleased_.notify_all();
    return true;
  }
  return state > 0;
}

void QVMainFrame::waitForRenderThreadRelease() {
  auto const released = [this] { return renderExitState_.load() == kExitReleased; };
  std::unique_lock<std::mutex> lock(exitMutex_);
  for (int seconds = 1; !exitReleased_.wait_for(lock, kExitWaitLogInterval, released); ++seconds) {
    // No limit: the skin's resources must go on their own thread; a stuck thread shows here.
    QVLOG("QVMainFrame: waiting for the render thread to release the skin (%d s)", seconds);
  }
}

// The close is decided: the windows leave the screen now, not once the render thread has
// stopped and everything is saved, which the main thread does before it returns to the
// toolkit's loop (and so before the toolkit would send the hiding to the X server).
void QVMainFrame::takeWindowsOffScreen() {
  Hide();
  if (videoWindow_ != nullptr) videoWindow_->Hide();
  flushToolkitConnection(wxGetX11Display());
  QVLOG("main window hidden: closing");
}

void QVMainFrame::internalOnClose() {
  if (closed_) return;
  closed_ = true;
  isClosing_ = true;
  takeWindowsOffScreen();
  if (closeBeginCallback_) closeBeginCallback_(this);
  if (renderLoop_) {
    renderExitState_.store(kExitAsked);
    // A skin canvas never shown has no context and no pass that could answer.
    if (skinCanvas_->isRealised()) waitForRenderThreadRelease();
    // Joins the render thread, which releases both canvases' contexts on its way out.
    if (processEndsAtClose_)
      renderLoop_->stopAtProcessEnd();
    else
      renderLoop_->stop();
    QVLOG("render thread stopped");
    if (videoWindow_ != nullptr) videoWindow_->Destroy();
    videoWindow_ = nullptr;
  }
  if (closeCallback_) closeCallback_(this);
}

void QVMainFrame::OnClose(wxCloseEvent& event) {
  if (event.CanVeto() && !confirmExit()) {
    event.Veto();
    return;
  }
  internalOnClose();
  Destroy();
}

void QVMainFrame::callAsyncInMainThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    requests_.push_back(std::move(fn));
  }
  // One command per request, so the queue drains as the commands arrive.
  wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, kAsyncRequestCommand));
}

void QVMainFrame::OnAsyncRequest(wxCommandEvent&) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    if (requests_.empty()) return;
    fn = std::move(requests_.front());
    requests_.pop_front();
  }
  if (closed_) {
    QVLOG("a main-thread request is dropped: the frame has closed");
    return;
  }
  if (fn) fn();
}

void QVMainFrame::captureMouse() {
  if (mouseCaptured_ != 0) {
    QVLOG("ERROR: mouse already captured");
    return;
  }
  mouseCaptured_ = 1;
  skinCanvas_->CaptureMouse();
}

void QVMainFrame::releaseMouse() {
  if (mouseCaptured_ == 0) {
    QVLOG("ERROR: mouse is NOT captured");
    return;
  }
  if (skinCanvas_->HasCapture()) skinCanvas_->ReleaseMouse();
  mouseCaptured_ = 0;
}

void QVMainFrame::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  // The toolkit has already dropped the capture; releasing it again would be an error there.
  QVLOG("*** mouse capture LOST ***");
  mouseCaptured_ = 0;
  nodeManager_.actionRouteMouse(QVNodeManager::kCaptureLost, -1, -1, -1, 0, 0, 0);
}

void QVMainFrame::routeMouse(int code, float x, float y, int button, float wheel, int modifiers) {
  nodeManager_.actionRouteMouse(code, x, y, button, mouseCaptured_, wheel, modifiers);
}

void QVMainFrame::OnMouseEvent(wxMouseEvent& event) {
  if (isClosing_) {
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) QVLOG("mouse wheel 2");
    event.Skip();
    return;
  }
  float const x = static_cast<float>(event.GetX()) * nodeManager_.getRatioX();
  float const y = static_cast<float>(event.GetY()) * nodeManager_.getRatioY();
  QVMouseRouting const routing = mtTranslateMouseEvent(mouseInput(event), mouseCaptured_ != 0);
  if (routing.captureStep == QVMouseCaptureStep::Take) captureMouse();
  if (routing.captureStep == QVMouseCaptureStep::Release) releaseMouse();
  for (int i = 0; i < routing.routeCount; ++i) {
    QVMouseRoute const& route = routing.routes[static_cast<size_t>(i)];
    routeMouse(route.code, x, y, route.button, route.wheel, route.modifiers);
  }
}

void QVMainFrame::OnChar(wxKeyEvent& event) {
  if (isClosing_) {
    event.Skip();
    return;
  }
  QVKeyPress const press =
      kbTranslateToolkitKeyPress(event.GetKeyCode(), static_cast<int>(event.GetUnicodeKey()), event.GetModifiers());
  nodeManager_.actionRouteKeyboard(press.key, press.modifiers);
}

void QVMainFrame::rememberDisplay() {
  int const index = wxDisplay::GetFromWindow(this);
  wxRect const screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
  displayWidth_.store(screen.GetWidth());
  displayHeight_.store(screen.GetHeight());
}

void QVMainFrame::displayMode(int& width, int& height) const {
  width = displayWidth_.load();
  height = displayHeight_.load();
}

void QVMainFrame::fitClientToSkin(int width, int height) {
  if (IsFullScreen()) {
    leavingFullScreen_ = true;
    ShowFullScreen(false, wxFULLSCREEN_ALL);
  }
  SetClientSize(width, height);
}

void QVMainFrame::enterFullScreen() { ShowFullScreen(true, wxFULLSCREEN_ALL); }

void QVMainFrame::showMessage(std::string const& text) {
  // Through the dialog service, so that a run nobody can click in never waits on it.
  showMessageDialog(QVString::fromUtf8(text), "Velmorant");
}

void QVMainFrame::OnSize(wxSizeEvent& event) {
  // Maximising means full screen here; the resize of leaving it would otherwise bounce back.
  if (IsMaximized() && !leavingFullScreen_) {
    QVLOG("QVMainFrame::OnSize -- ShowFullScreen(true)");
    ShowFullScreen(true, wxFULLSCREEN_ALL);
  }
  leavingFullScreen_ = false;
  rememberDisplay();
  wxSize const client = GetClientSize();
  if (skinCanvas_ != nullptr) skinCanvas_->SetSize(client);
  nodeManager_.setNewWindowSize(client.GetWidth(), client.GetHeight());
  nodeManager_.setWindowRatios(nodeManager_.getRatioX(), nodeManager_.getRatioY());
  event.Skip();
}

#include "opengl_directx/capture/QVCaptureCard.h"

namespace {

// No capture-card driver is part of the system: the live input waits for a card that never comes.
class QVCaptureCardDiscoveryNone : public QVCaptureCardDiscovery {
 public:
  void install(QVCaptureCardListener*) override {}
  void uninstall() override {}
};

}  // namespace

std::unique_ptr<QVCaptureCardDiscovery> makeCaptureCardDiscovery() {
  return std::make_unique<QVCaptureCardDiscoveryNone>();
}

// The settings store's secrets in the desktop's keyring, through the platform layer.
#include <mutex>

#include "common/QVLogging.h"
#include "gui/QVSecretKeeper.h"
#include "platform/secret/PlatformSecretStore.h"

namespace {

// Passes each call on to the platform store and turns its error text into a log line; the only
// state kept is the remembered answer of the availability probe. The other three methods do not
// look at that answer.
class QVDesktopSecretKeeper final : public QVSecretKeeper {
 public:
  bool available() override {
    // The platform is asked once and the answer holds until the program ends, so a keyring that
    // starts later goes unnoticed. Threads arriving during the probe wait for it, which is why
    // available_ needs no lock.
    std::call_once(asked_, [this] {
      std::string error;
      available_ = platform::secretStoreAvailable(error);
      if (!available_) QVLOG("no desktop secret store (%s): passwords stay in the settings file", error.c_str());
    });
    return available_;
  }
  bool store(std::string const& name, std::string const& value) override {
    std::string error;
    bool const stored = platform::storeSecret(name, "Velmorant setting " + name, value, error);
    if (!stored) QVLOG("error: the desktop secret store did not keep the setting %s (%s)", name.c_str(), error.c_str());
    return stored;
  }
  std::optional<std::string> lookup(std::string const& name) override {
    std::string error;
    std::optional<std::string> value = platform::lookupSecret(name, error);
    // Judged by the error text, not by an empty result: a lookup that finds nothing and reports no
    // error stays silent.
    if (!error.empty()) QVLOG("error: the desktop secret store could not be asked for %s (%s)", name.c_str(), error.c_str());
    return value;
  }
  bool clear(std::string const& name) override {
    std::string error;
    bool const cleared = platform::clearSecret(name, error);
    if (!cleared) QVLOG("error: the desktop secret store kept the setting %s (%s)", name.c_str(), error.c_str());
    return cleared;
  }

 private:
  std::once_flag asked_;
  bool available_ = false;
};

}  // namespace

QVSecretKeeper& desktopSecretKeeper() {
  static QVDesktopSecretKeeper keeper;
  return keeper;
}

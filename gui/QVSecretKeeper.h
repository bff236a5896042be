// Where the settings store keeps its secrets (a password) when the desktop offers a place for
// them, so that the settings file holds only a reference. Tests put in a stand-in.
#pragma once

#include <optional>
#include <string>

class QVSecretKeeper {
 public:
  virtual ~QVSecretKeeper() = default;
  // Whether secrets can be kept here at all (asked before each save and load).
  virtual bool available() = 0;
  virtual bool store(std::string const& name, std::string const& value) = 0;
  // Nothing when no secret is kept under the name or the keeper cannot be asked.
  virtual std::optional<std::string> lookup(std::string const& name) = 0;
  virtual bool clear(std::string const& name) = 0;
};

// The desktop's secret store (a Secret Service on the session bus). Whether one runs is asked
// once, at the first use; failures are logged without the secret.
QVSecretKeeper& desktopSecretKeeper();

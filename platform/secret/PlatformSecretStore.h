// The desktop's secret store: a Secret Service (the keyring of the desktop session) reached
// over the session's D-Bus through libsecret. Secrets are filed under this application's
// schema by a key name. Calls block for at most a few seconds; any thread but the audio
// callback may make them. What went wrong is handed back in `error` (never holding the
// secret), for the caller to log.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Whether a Secret Service runs (or can be started) on the session bus. Never starts a bus:
// without a session bus address there is no store.
bool secretStoreAvailable(std::string& error);

// Files `value` under `key`, with `label` as the keyring shows it; replaces an earlier one.
bool storeSecret(std::string const& key, std::string const& label, std::string const& value,
                 std::string& error);

// The secret filed under `key`; nothing when there is none or the store cannot be asked.
// A store that cannot be asked also sets `error`.
std::optional<std::string> lookupSecret(std::string const& key, std::string& error);

// Removes what is filed under `key`; true when nothing is left there.
bool clearSecret(std::string const& key, std::string& error);

}  // namespace platform

/*
 * Asks the session bus whether a keyring can be reached, and files, reads and removes secrets
 * through libsecret's blocking calls. The three secret operations share one schema and find an
 * item by its single "setting" attribute, so a key written by one is what the others match.
 * Failures end in takeError, which turns a GError into text for the caller and frees it.
 */
#include "platform/secret/PlatformSecretStore.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kServiceName[] = "org.freedesktop.secrets";
constexpr int kBusTimeoutMs = 3000;

SecretSchema const* schema() {
  // Static because callers get a pointer to it. The entry with a null name ends the attribute
  // list.
  static SecretSchema const kSchema = {
      "org.velmorant.Setting", SECRET_SCHEMA_NONE, {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}}, 0,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Takes ownership of `error`, so a caller must not touch it afterwards. A null error still gives a
// text, such as "store: unknown error".
void takeError(char const* what, GError* error, std::string& out) {
  out = std::string(what) + ": " + (error != nullptr ? error->message : "unknown error");
  if (error != nullptr) g_error_free(error);
}

// One bus call answering a boolean or a list of names; false on any error.
bool busSays(GDBusConnection* bus, char const* method, GVariant* arguments, bool listHasService,
             std::string& out) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    takeError(method, error, out);
    return false;
  }
  bool found = false;
  if (!listHasService) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned != FALSE;
  } else {
    GVariantIter* names = nullptr;
    // The iterator is allocated here and must be freed, while "&s" below only borrows each name
    // from `reply`. That is why the loop can stop at the first match without leaking, and why
    // `reply` is released last.
    g_variant_get(reply, "(as)", &names);
    gchar const* name = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &name)) found = std::strcmp(name, kServiceName) == 0;
    g_variant_iter_free(names);
  }
  g_variant_unref(reply);
  return found;
}

}  // namespace

bool secretStoreAvailable(std::string& out) {
  char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An empty address counts as unset. Returning here keeps GLib from looking for or launching a
  // bus on its own.
  if (address == nullptr || *address == 0) {
    out = "no session bus";
    return false;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    takeError("no session bus", error, out);
    return false;
  }
  // The list of startable names is asked for only when nobody owns the name now, so a running
  // service costs one call. Each call may wait up to 3000 ms.
  bool const available = busSays(bus, "NameHasOwner", g_variant_new("(s)", kServiceName), false, out) ||
                         busSays(bus, "ListActivatableNames", nullptr, true, out);
  g_object_unref(bus);
  if (!available && out.empty()) out = "no Secret Service on the session bus";
  return available;
}

bool storeSecret(std::string const& key, std::string const& label, std::string const& value, std::string& out) {
  GError* error = nullptr;
  gboolean const stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value.c_str(), nullptr, &error, "setting", key.c_str(), nullptr);
  if (!stored) takeError("store", error, out);
  return stored != FALSE;
}

std::optional<std::string> lookupSecret(std::string const& key, std::string& out) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "setting", key.c_str(), nullptr);
  if (error != nullptr) {
    takeError("look-up", error, out);
    return std::nullopt;
  }
  // Null without an error means nothing is filed under the key, so `out` stays untouched and the
  // caller can tell this from a failure.
  if (found == nullptr) return std::nullopt;
  std::string value(found);
  secret_password_free(found);
  return value;
}

bool clearSecret(std::string const& key, std::string& out) {
  GError* error = nullptr;
  // The returned boolean is ignored on purpose: it is also false when there was nothing to remove,
  // which counts as success here. Only `error` marks a failure.
  secret_password_clear_sync(schema(), nullptr, &error, "setting", key.c_str(), nullptr);
  if (error != nullptr) {
    takeError("clear", error, out);
    return false;
  }
  return true;
}

}  // namespace platform

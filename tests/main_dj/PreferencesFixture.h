// The preferences system over the null audio device and a real engine, with the effects on
// other parts' objects recorded, for one test. Needs an X server for the dialog.
#pragma once

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UserNotices.h"
#include "gui/QVPreferences.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/QVPreferenceEffects.h"
#include "main_dj/QVPreferencesSystem.h"
#include "platform/audio/null_device.h"
#include "tests/gui/WxAppScope.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/TempDir.h"
#include "main_dj/frame/QVAppState.h"

class PreferencesFixture : public NullDeviceFixture {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    resetPreferenceEffects();
    QVPreferenceEffects& e = preferenceEffects();
    e.nodeManager = [] { return nullptr; };
    e.defaultSkin = [] { return std::string("Velmorant 1 Wide"); };
    e.scanAllSkins = [](auto const& fill) { fill({"Velmorant 1 Wide", "Velmorant 1 Tall"}); };
    e.loadSkin = [this](std::string const& key) { skinsLoaded.push_back(key); };
    e.controllerNotification = [this](char const* name, int deck, int value) {
      notifications.push_back(std::string(name) + " " + std::to_string(deck) + " " + std::to_string(value));
    };
    takeUserNotices();
    path = dir.file("preferences.xml");
  }

  void TearDown() override {
    destroyPreferencesSystem();
    pump();
    appState().objects.audioEngine = nullptr;
    engine.reset();
    resetPreferenceEffects();
    appState().lifecycle.completelyLoaded.store(0);
    NullDeviceFixture::TearDown();
  }

  // A stepped 2-in/2-out null device (or those given), scanned, and the engine on it.
  void startEngine(std::vector<platform::NullAudioDeviceConfig> devices = {stepped()}) {
    useDevices(std::move(devices));
    engine = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir.path().string()), nullptr);
    appState().objects.audioEngine = engine.get();
  }

  void writeFile(std::string const& body) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(body.c_str(), f);
    std::fclose(f);
  }

  static std::string prefsFile(std::string const& prefs) {
    return "<preferences version=\"100\">\n" + prefs + "</preferences>\n";
  }

  static int intOf(char const* key) {
    int v = -12345;
    appState().objects.preferences->getValue(key, v);
    return v;
  }
  static std::string textOf(char const* key) {
    char text[128];
    appState().objects.preferences->getValue(key, text, sizeof text);
    return text;
  }

  // A control of the dialog, which is built (as the settings action builds it) when first asked.
  template <typename T>
  static T* control(int id) {
    QVPreferencesDialog* dialog = openedPreferencesDialog();
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
  }

  // Runs what was posted to the main thread.
  static void pump() {
    if (wxTheApp == nullptr) return;
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }

  WxAppScope app_;
  TempDir dir;
  std::string path;
  std::unique_ptr<QVAudioEngine> engine;
  std::vector<std::string> skinsLoaded;
  std::vector<std::string> notifications;
};

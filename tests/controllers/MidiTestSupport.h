// Test doubles for the controller layer: a fake MIDI system with a device table of the
// test's own, whose devices send their bytes through ALSA's event encoder and the reader's
// event-to-bytes decoder, as the sequencer would; a skin control that records what reaches
// it; and a node table of such controls that the shortcut dispatch reaches.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "controllers/QVMidiDevices.h"
#include "controllers/QVShortcutTables.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/alsa_midi_codec.h"

class FakeMidiBackend : public platform::MidiBackend {
 public:
  bool createClient(platform::MidiSetupCallback, void*) override { return false; }
  void disposeClient() override {}
  bool hasClient() const override { return false; }
  std::vector<platform::MidiPortInfo> listSources(size_t maxCount) override { return cut(sources, maxCount); }
  std::vector<platform::MidiPortInfo> listDestinations(size_t maxCount) override {
    return cut(destinations, maxCount);
  }
  bool connectSource(platform::MidiEndpoint source, platform::MidiBytesCallback callback, void* ref) override {
    connections.emplace(source, std::make_pair(callback, ref));
    return true;
  }
  void disconnectSource(platform::MidiEndpoint source, void* ref) override {
    for (auto it = connections.begin(); it != connections.end();)
      it = it->first == source && it->second.second == ref ? connections.erase(it) : std::next(it);
  }
  bool send(platform::MidiEndpoint destination, unsigned char const* bytes, size_t length) override {
    sent.emplace_back(destination, std::vector<unsigned char>(bytes, bytes + length));
    return true;
  }

  platform::MidiEndpoint addSource(std::string name, int vendor = 0, int product = 0) {
    sources.push_back({std::move(name), nextEndpoint++, vendor, product});
    return sources.back().endpoint;
  }
  platform::MidiEndpoint addDestination(std::string name, int vendor = 0, int product = 0) {
    destinations.push_back({std::move(name), nextEndpoint++, vendor, product});
    return destinations.back().endpoint;
  }

  // What a device sends: one event per message (a long SysEx in pieces), each turned back
  // into bytes and handed to whoever opened the source.
  void play(platform::MidiEndpoint source, std::vector<unsigned char> const& bytes) {
    platform::AlsaMidiEncoder encoder;
    platform::AlsaMidiDecoder decoder;
    encoder.encode(bytes.data(), bytes.size(), [&](snd_seq_event_t& event) {
      unsigned char packet[512];
      int const length = decoder.decode(event, packet, sizeof packet);
      deliver(source, packet, length);
      return true;
    });
  }
  void deliver(platform::MidiEndpoint source, unsigned char const* bytes, int length) {
    auto range = connections.equal_range(source);
    for (auto it = range.first; it != range.second; ++it) it->second.first(it->second.second, bytes, length, 0);
  }

  std::vector<platform::MidiPortInfo> sources, destinations;
  std::multimap<platform::MidiEndpoint, std::pair<platform::MidiBytesCallback, void*>> connections;
  std::vector<std::pair<platform::MidiEndpoint, std::vector<unsigned char>>> sent;
  platform::MidiEndpoint nextEndpoint = 1;

 private:
  static std::vector<platform::MidiPortInfo> cut(std::vector<platform::MidiPortInfo> ports, size_t maxCount) {
    if (ports.size() > maxCount) ports.resize(maxCount);
    return ports;
  }
};

// Puts a fake MIDI system in place for one test; the tables are emptied before and after.
class FakeMidiScope {
 public:
  FakeMidiScope() {
    auto owned = std::make_unique<FakeMidiBackend>();
    fake_ = owned.get();
    previous_ = replaceMidiBackend(std::move(owned));
    MIDI_deinit(0);
  }
  ~FakeMidiScope() {
    MIDI_deinit(0);
    replaceMidiBackend(std::move(previous_));
  }
  FakeMidiScope(FakeMidiScope const&) = delete;
  FakeMidiScope& operator=(FakeMidiScope const&) = delete;
  FakeMidiBackend& fake() { return *fake_; }

 private:
  FakeMidiBackend* fake_;
  std::unique_ptr<platform::MidiBackend> previous_;
};

struct ControlEvent {
  int code;
  int status;  // MIDI: the status; shortcut: -1
  int key;     // shortcut: the slot
  int channel;
  int data1;
  int value;
  bool operator==(ControlEvent const&) const = default;
};

// A learnable control with two key slots and one MIDI shortcut that records its events.
class ShortcutTestNode : public QVDrawNode {
 public:
  ShortcutTestNode(QVNodeManager* manager, int action, int deck) : QVDrawNode(manager, nullptr, 1.0f, action, deck, -1) {
    canUseLearn = true;
    totalShortcutsKB = 2;
    totalShortcutsMIDI = 1;
  }
  bool executeAction(int code, int value, float, float, int, int key, int, int i1, int i2, int i3, wchar_t,
                     int) override {
    if (code == kNodeFocusGained || code == kNodeFocusLost) return true;
    events.push_back({code, value, key, i1, i2, i3});
    return code != kNodeKey;  // typed keys go on to the default handler
  }
  bool canHaveKBFocus() override { return focusable; }
  std::vector<ControlEvent> events;
  bool focusable = false;
};

// A node table of recording controls, reached by the dispatch as the main frame's would be.
class ShortcutNodeTable {
 public:
  static QVDrawNode* recordingControls(QVNodeManager* m, int, int id, int deck, float) {
    return new ShortcutTestNode(m, id, deck);
  }
  explicit ShortcutNodeTable(QVNodeManager::TNodeFactory factory = &recordingControls) {
    manager.setNodeFactory(factory);
    manager.initializeAllNodes();
    clearShortcutTables();
    shortcutTables().nextLearnedKeySlot = 0;
    setShortcutNodeManagerOverride(&manager);
  }
  ~ShortcutNodeTable() {
    setShortcutNodeManagerOverride(nullptr);
    clearShortcutTables();
  }
  ShortcutNodeTable(ShortcutNodeTable const&) = delete;
  ShortcutNodeTable& operator=(ShortcutNodeTable const&) = delete;

  ShortcutTestNode* control(char const* action, int deck = -1) {
    return static_cast<ShortcutTestNode*>(shortcutControl(&manager, GetActionIndex(action), deck));
  }
  // Learn mode aimed at `target` (null leaves it).
  void learn(QVDrawNode* target) {
    manager.setLearnMode(target != nullptr);
    manager.setLearnTarget(target);
  }

  QVNodeManager manager;
};

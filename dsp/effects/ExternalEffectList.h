// The persistent list of external effects, "fx_scanned.xml" in the settings folder: loaded at
// start-up, saved at shutdown, both on the main thread. Nothing else in the system reads the
// table, so it has no lock.
//
// The file is the one XML file written without the common header: its layout (byte-order
// mark, declaration, one comment line, root "exteffects" version 100, one "exteffect" line per
// entry) is kept byte for byte.
#pragma once

#include "common/QVString.h"

constexpr int kMaxExternalEffects = 300;

struct TExternalEffect {
  int type = 0;
  int subType = 0;
  int componentId = 0;
  QVString filename;
  QVString name;
};

// A fixed table because the file's entries are appended in place, up to the limit.
struct QVExternalEffectList {
  TExternalEffect entries[kMaxExternalEffects];
  int count = 0;
};
// The process's one list; main thread only.
QVExternalEffectList& externalEffectList();

// False, changing nothing, when the table is full.
bool AddPlugin(int type, int subType, int componentId, QVString const& filename, QVString const& name);
// Appends the file's entries to the table (it is not emptied first). False when the file
// cannot be parsed, its root is not "exteffects" or an entry does not fit; entries read
// before the failure stay.
bool LoadPluginsList(QVString const& path);
// Writes every entry; false (logged) when the file cannot be written. The old file stays
// whole on failure.
bool SavePluginsList(QVString const& path);

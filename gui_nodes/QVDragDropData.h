// The payload of a drag between skin nodes: four 64-bit words, copied whole by the node
// manager when the drag starts. A track list view drags a track ("trackid"); a drop target
// reads the kind before anything else.
#pragma once

#include <cstdint>
#include <cstring>

class QVDrawNode;

struct TQVDragDropData {
  char kind[8] = {};      // text tag, zero padded
  int64_t value = 0;      // the source's own value (a list view's row)
  int64_t trackId = 0;    // the track id, in the low 32 bits
  QVDrawNode* source = nullptr;

  bool isKind(char const* tag) const { return std::strncmp(kind, tag, sizeof kind) == 0; }
};

static_assert(sizeof(TQVDragDropData) == 32, "four 64-bit words");

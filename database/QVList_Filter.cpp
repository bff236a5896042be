// The filter's row test. The criteria and the operations that switch filtering on and off
// live beside it; the row operations of QVList.cpp only ask this test while filtering.
#include "database/QVDatabase.h"
#include "database/QVList.h"

bool QVList::filterItemUsingCurrentFilter(TQVListTrack const* row) {
  if (!filtering_) return true;
  if (!row) return false;
  return QVDatabase::getInstance()->getTrackIdDataUnsafe(row->id, false) != nullptr;
}

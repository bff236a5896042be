#include "controllers/QVControllersStandIns.h"

#include "common/QVLogging.h"

void FSearchStop() { QVLOG("search stop requested"); }

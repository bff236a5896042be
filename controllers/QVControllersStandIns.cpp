#include "controllers/QVControllersStandIns.h"

#include "common/QVLogging.h"

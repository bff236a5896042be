#include "main_dj/QVPreferencesStandIns.h"


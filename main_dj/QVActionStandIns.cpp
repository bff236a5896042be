#include "main_dj/QVActionStandIns.h"


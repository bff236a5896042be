/*
 * Defines the flag that tells of shutdown; it starts false.
 */
#include "main_dj/QVVideoStandIns.h"

std::atomic<bool> deinitStarted{false};

/*
 * Holds the shutdown flag; nothing here sets it back to 0.
 */
#include "core/shutdown.h"

uint8_t shutdownSequenceStarted = 0;

void SetShutdownSequenceStarted() { shutdownSequenceStarted = 1; }

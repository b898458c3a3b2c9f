#include "platform/intro.h"

#include "platform/report.h"

void PlayIntro() { KSReport::message("PlayIntro: no movie player; intro skipped.\n"); }

#include "render/lights.h"

#include "platform/report.h"

int lightLevelGlobal = 0;
int lightLevelPersonal = 0;

void thelightthingie::startup() { KSReport::message("thelightthingie::startup: begin.\n"); }
void thelightthingie::shutdown() {}

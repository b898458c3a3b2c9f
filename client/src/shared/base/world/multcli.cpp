#include "world/multcli.h"

#include "platform/report.h"

void MruvuVanager::startup() { KSReport::message("MruvuVanager::startup: begin.\n"); }

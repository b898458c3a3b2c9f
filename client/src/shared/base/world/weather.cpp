/*
 * Startup logs one report line; shutdown and the per-tick update do nothing.
 */
#include "world/weather.h"

#include "platform/report.h"

void WeatherManager::startup() { KSReport::message("WeatherManager::startup: begin.\n"); }
void WeatherManager::shutdown() {}
void WeatherManager::Update() {}

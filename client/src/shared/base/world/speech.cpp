#include "world/speech.h"

#include "platform/report.h"
#include "world/app.h"

void CApp::FlushSpeechQueue() {}

void CApp::LoadIgnoreLists() { KSReport::trace("CApp::LoadIgnoreLists: no lists read yet.\n"); }

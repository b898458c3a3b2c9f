#pragma once
// Outgoing speech under the speech budget, and the ignore and obscene-word
// lists (CApp::FlushSpeechQueue and CApp::LoadIgnoreLists are declared in
// world/app.h). Stand-in until speech lands: nothing is queued and the lists
// start empty.

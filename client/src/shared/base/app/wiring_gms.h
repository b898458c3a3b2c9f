#pragma once
// Points the GM services' seams (the web page, the GM chat, the messenger's
// lists and the help queue's pages) at their windows. WireModules calls it.
void WireGmsLinks();

#pragma once
// Wires the links through which the platform, render, media and gump
// modules reach the modules above them.
void WireLowerModuleLinks();

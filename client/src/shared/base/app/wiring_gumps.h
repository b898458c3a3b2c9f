#pragma once
// Wires the links through which the core, render, media and gump
// modules reach the modules above them.
void WireLowerModuleLinks();

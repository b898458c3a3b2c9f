#pragma once
// Points the network's and the framework's front-end seams at the screens:
// the character screens, the shard list, the wait boxes, the hand-over loss
// and the main menu of start-up. WireModules calls it.
void WireFrontEnd();

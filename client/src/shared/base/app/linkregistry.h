#pragma once
// The one list of the program's link structs: the calls between modules that
// WireModules sets. A link left empty does nothing, so the wiring test walks
// this list to find any that the program leaves unset.
#include <string>
#include <vector>

// The links that are empty now, one "Struct field" text each (plain pointer
// structs name a field by its position, from 0).
std::vector<std::string> UnsetLinks();

// Returns every listed link to its unwired state (tests).
void ResetLinks();

#pragma once
// The demo install as the tests use it, written once for a build of the test
// program: the first test process to ask writes it below the build folder,
// and every later one (side by side under CTest too) finds it there. A change
// of the program (a relink) or of the options makes a fresh one.
#include "demo/world.h"

#include <string>
#include <vector>

namespace kstest {

// The path (with a final "/") of the install written with these options, and
// the names WriteInstall reported in *written. The install is shared: only read
// it, or copy it first (CopyDemoInstall). Empty and *error on failure.
std::string SharedDemoInstall(const demo::InstallOptions& options, std::vector<std::string>* written,
                              std::string* error);

// Copies the shared install into dir (made when missing) for a test that
// writes into its install; false and *error on failure.
bool CopyDemoInstall(const demo::InstallOptions& options, const std::string& dir, std::string* error);

} // namespace kstest

#pragma once
// A desktop keyring of a test's own: a private D-Bus session with a Secret
// Service (gnome-keyring-daemon, its login keyring unlocked) in a folder of
// its own, in which this test program runs the named (disabled) tests again.
// Nothing of the player's session bus or keyring is reached.
#include <string>

namespace kstest {

struct KeyringRun {
    bool ran = false;      // false: dbus-run-session or the daemon is not installed (which, in `skipped`)
    std::string skipped;
    bool passed = false;   // the tests ran and passed
    std::string output;    // what they printed
};

// Runs this program's tests of the filter (with --gtest_also_run_disabled_tests)
// inside the private session, and waits for them.
KeyringRun RunWithPrivateKeyring(const std::string& gtestFilter);

} // namespace kstest

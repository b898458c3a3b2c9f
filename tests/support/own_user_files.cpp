// Linked into every test program, benchmark and fuzz target (the object
// library ksownfiles): before main, each per-user location of the client
// that the environment leaves unset is put in a private temporary folder, so
// that nothing such a program runs reads or writes the player's own files
// (the settings file with the install's "ExePath", the stored passwords, the
// desktop keyring).
// The folder goes when the process that made it exits; a child started with
// the environment shares it, and a variable set beforehand is kept.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::string& OwnFolder()
{
    static std::string folder;
    return folder;
}

pid_t g_maker = 0;

void RemoveOwnFolder()
{
    if (::getpid() != g_maker)
        return; // a forked child leaves its parent's folder alone
    std::error_code ec;
    std::filesystem::remove_all(OwnFolder(), ec);
}

bool Unset(const char* name)
{
    const char* v = std::getenv(name);
    return !v || !*v; // the client takes an empty value as none
}

[[gnu::constructor]] void KeepUserFilesOwn()
{
    // The client's own variables, and the folders it falls back on without them.
    struct Place {
        const char* variable;
        const char* name;
    };
    static const Place kPlaces[] = {{"KS_SETTINGS_FILE", "settings"},
                                    {"KS_SECRET_DIR", "secrets"},
                                    {"XDG_CONFIG_HOME", "config"},
                                    {"XDG_DATA_HOME", "data"}};
    for (const Place& p : kPlaces) {
        if (!Unset(p.variable))
            continue;
        if (OwnFolder().empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/ks-user-XXXXXX";
            if (!::mkdtemp(templ.data())) {
                // No private folder: run nothing on the player's files.
                std::fprintf(stderr, "cannot make a private folder '%s' for the user files\n", templ.c_str());
                std::abort();
            }
            OwnFolder() = templ;
            g_maker = ::getpid();
            std::atexit(RemoveOwnFolder);
        }
        ::setenv(p.variable, (OwnFolder() + "/" + p.name).c_str(), 1);
    }
    // The desktop keyring on the session bus is the player's too: a program
    // reaches a session bus only when its test started one of its own for it
    // (and says so with KS_TEST_PRIVATE_BUS).
    if (Unset("KS_TEST_PRIVATE_BUS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
}

} // namespace
